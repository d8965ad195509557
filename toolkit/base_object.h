#pragma once
// The reference-counted root of every toolkit object, the shared
// notification texts and the command mix-in of controls.
//
// Whoever creates an object holds one reference; every holder that keeps a
// pointer calls remember and later forget. All toolkit objects live on the
// GUI thread, so the count is a plain integer.

#include <cstdint>
#include <string>

namespace VSTGUI {

// Shared notification texts; receivers compare the pointer, not the text.
extern const char* const kMsgCheckIfViewContainer;
extern const char* const kMsgNewFocusView;
extern const char* const kMsgOldFocusView;
extern const char* const kMsgLooseFocus;
extern const char* const kMsgTimer;

using CMessageResult = int32_t;
inline constexpr CMessageResult kMessageUnknown = 0;
inline constexpr CMessageResult kMessageNotified = 1;

class CBaseObject {
 public:
  CBaseObject() = default;
  CBaseObject(const CBaseObject&) : refCount(1) {}
  CBaseObject& operator=(const CBaseObject&) { return *this; }
  virtual ~CBaseObject() = default;

  // Decrements; at exactly 0 the object deletes itself.
  virtual void forget() {
    if (--refCount == 0) delete this;
  }
  virtual void remember() { ++refCount; }
  virtual int32_t reserved() { return 0; }
  virtual CMessageResult notify(CBaseObject* sender, const char* message) {
    (void)sender;
    (void)message;
    return kMessageUnknown;
  }

  int32_t getNbReference() const { return refCount; }

 protected:
  int32_t refCount = 1;
};

// Gives a control a command name and two arguments.
class CCommandControl {
 public:
  virtual ~CCommandControl() = default;
  void setCommand(const char* text) {
    if (text) command_ = text;
  }
  void setArgument1(const char* text) {
    if (text) argument1_ = text;
  }
  void setArgument2(const char* text) {
    if (text) argument2_ = text;
  }
  const char* getCommand() const { return command_.c_str(); }
  const char* getArgument1() const { return argument1_.c_str(); }
  const char* getArgument2() const { return argument2_.c_str(); }

 private:
  std::string command_;
  std::string argument1_;
  std::string argument2_;
};

}  // namespace VSTGUI
