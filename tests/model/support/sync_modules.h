#pragma once
// Small stand-ins for modules that follow or embed sync sources.

#include "model/sync.h"

// Follows a source the way the editors and the board reader choose one.
inline void follow(korvane::SyncListener& listener, korvane::SyncSource* source) {
  listener.setSyncSource(source);
  if (source) source->addListener(&listener);
}

// A module that embeds a source and passes on what it receives, the way a
// group does: while it follows nothing, its members get no transport.
class GroupLike : public korvane::SyncListener, public korvane::SyncSource {
 public:
  GroupLike() {
    setOwner(this);
    setOwnSyncSource(this);
  }
  void notifyListeners() override {
    if (getSyncSource()) {
      SyncSource::notifyListeners();
    } else {
      clearListeners();
    }
  }
};
