#pragma once
// The board's clipboard helpers live with the toolkit, which the controls below the board share.

#include "toolkit/clipboard_text.h"
