#include "modules/audio/bind_keys.h"

#include "modules/audio/key_modules.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindKeyKinds() {
  int bound = 0;
  bound += bindBuiltinKind<KeyStroke>(KeyStroke::kTypeId);
  bound += bindBuiltinKind<KeySender>(KeySender::kTypeId);
  return bound;
}

}  // namespace korvane
