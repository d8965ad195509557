#pragma once
// Decoding of the arguments of received messages: from the type-tag string, or, when a sender
// gives no usable type tags, by a word heuristic (each 4-byte word read as an integer, a float or
// the start of a string). Known tags without a decoded value (h t d b c r m T F N I [ ]) are
// skipped by their size; an unknown tag ends the decoding, and so does data too short for its
// tag. Also the monitor line of an incoming message.

#include <cstdint>
#include <string>
#include <vector>

#include "model/zimble.h"
#include "osc/osc_address_space.h"

namespace korvane {

// kind 0 integer, 1 float, 2 text.
using OSCReceivedArgument = OSCCommandArgument;

void parseOSCArguments(int count, const uint8_t* bytes, std::vector<OSCReceivedArgument>& out);
bool parseFirstOSCArgument(int count, const uint8_t* bytes, OSCReceivedArgument& arg);
void guessOSCArguments(const uint8_t* bytes, int count, std::vector<OSCReceivedArgument>& out);
bool guessFirstOSCArgument(const uint8_t* bytes, int count, bool skipFirst,
                           OSCReceivedArgument& arg);

// An OSC string: printable characters (32..126), a NUL and zero padding to a multiple of 4 within
// the data; start and end of the data aligned alike.
bool isPrintableOSCString(const uint8_t* start, const uint8_t* end);
// The position after the string's padding, or null when there is no OSC string at start.
const uint8_t* skipOSCString(const uint8_t* start, const uint8_t* end);

// A blank and the argument's text (decimal, "%f", or the text).
void appendOSCArgumentText(std::string& line, const OSCReceivedArgument& arg);
// "a.b.c.d : " for a sender, then the address.
std::string incomingLineStart(const char* address, const OSCSenderRecord* sender);

// The monitor line of a message a parameter method or a global command handled: the argument
// when given, then " no args?!" (noArguments) or " argument type error!" (typeError). Only while
// the monitor exists and is enabled.
void logIncomingOSCMessage(const char* address, const OSCSenderRecord* sender,
                           const OSCReceivedArgument* arg, bool noArguments, bool typeError,
                           const char* suffix = nullptr);

}  // namespace korvane
