/*
 * Finds the installed skins, reads one of them over the default skin and answers for its colours,
 * stipples, spacings and font paths. The constructor scans the skin folders, so folders given to
 * setFolders() after that are not in its results. load() picks a path from the scan, merges the
 * key and value pairs of the default skin and the chosen one, and hands them to applyKeys(), which
 * converts the texts. If either file cannot be opened, load() returns false and the values in use
 * stay as they were.
 */
#include "board/skin.h"

#include <fontconfig/fontconfig.h>
#include <wx/colour.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>

#include "platform/folders.h"
#include "runtime/file_search.h"
#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/strings.h"

namespace korvane {

namespace {

constexpr float kByteScale = 0.003921569f;  // 1/255

// Indexed by colour id, so the order has to follow the ids; a key in the wrong row would load its
// colour into another slot. A row too few would leave a null at the end, which applyKeys() would
// try to turn into a std::string.
const char* const kColourKeys[kSkinColourCount] = {
    "cable.sample.color",
    "cable.midi.color",
    "cable.frequency.color",
    "cable.magnitude.color",
    "cable.sample.color.selected",
    "cable.midi.color.selected",
    "cable.frequency.color.selected",
    "cable.magnitude.color.selected",
    "cable.sample.color.hover",
    "cable.midi.color.hover",
    "cable.frequency.color.hover",
    "cable.magnitude.color.hover",
    "body.color.hover",
    "body.color.selected",
    "background.color",
    "defective.color",
    "body.font.color",
    "body.color.top",
    "body.color.bottom",
    "kbutton.color.up",
    "kbutton.color.down",
    "kbar.color",
    "zimble.window.background.color",
    "application.window.background.color",
    "connector.sample.color",
    "connector.midi.color",
    "connector.frequency.color",
    "connector.magnitude.color",
    "connector.sample.color.selected",
    "connector.midi.color.selected",
    "connector.frequency.color.selected",
    "connector.magnitude.color.selected",
    "connector.sample.color.hover",
    "connector.midi.color.hover",
    "connector.frequency.color.hover",
    "connector.magnitude.color.hover",
    "radar.font.color",
    "body.status.active.font.color",
    "body.status.inactive.font.color",
    "radar.box.color",
    "radar.content.color",
    "selectionbox.color",
    "outline.color",
    "connector.discrete.color",
    "connector.discrete.color.selected",
    "connector.discrete.color.hover",
    "cable.discrete.color",
    "cable.discrete.color.selected",
    "cable.discrete.color.hover",
    "passthroughIcon.color",
    "muteIcon.color",
    "transportbuttons.fill.color",
    "transportbuttons.frame.color",
    "transportbuttons.disabled.color",
};

// Stipple keys by port kind (0 Sample, 1 MIDI, 2 Magnitude, 3 Frequency, 4 Discrete).
const char* const kStippleKeys[5] = {
    "cable.sample.stipple",    "cable.midi.stipple",     "cable.magnitude.stipple",
    "cable.frequency.stipple", "cable.discrete.stipple",
};

constexpr char kWindowBackgroundKey[] = "zimble.window.background.color";

// A local static is built at first use, so setFolders() works even when it is called while other
// static objects are being set up.
SkinFolders& folderSetting() {
  static SkinFolders folders;
  return folders;
}

std::string folderEntry(int n) {
  const SkinFolders& f = folderSetting();
  return f.folder ? f.folder(n) : std::string();
}

std::string baseDirectory() {
  const SkinFolders& f = folderSetting();
  return f.baseDirectory.empty() ? platform::programDirectory() : f.baseDirectory;
}

std::vector<std::string> fontFolders() {
  const SkinFolders& f = folderSetting();
  std::vector<std::string> folders;
  // A fontFolders callback replaces the Fontconfig folders. The program's own fonts folder is
  // added last in both cases, so resolveFontPath() prefers a file of the same name in an earlier
  // folder.
  if (f.fontFolders) {
    folders = f.fontFolders();
  } else if (FcInit()) {
    FcStrList* list = FcConfigGetFontDirs(nullptr);
    if (list != nullptr) {
      while (FcChar8* dir = FcStrListNext(list)) folders.emplace_back(reinterpret_cast<char*>(dir));
      FcStrListDone(list);
    }
  }
  folders.push_back(baseDirectory() + "/fonts");
  return folders;
}

// Skin files ("skin", exactly) in folder/Skins and below, by skin name (the holding folder).
void collectSkins(const std::string& folder,
                  std::vector<std::pair<std::string, std::string>>& out) {
  std::string skins = folder + "/Skins";
  if (!isDirectory(skins)) return;
  std::set<std::string> found;
  findFilesRecursive(skins, "skin", found);
  for (const std::string& path : found) {
    std::string file;
    fileNameOf(file, path, false);
    if (file != "skin") continue;  // the pattern match ignores case
    std::string dir;
    std::string name;
    fileDirectoryOf(dir, path);
    fileNameOf(name, dir, false);
    out.emplace_back(name, path);
  }
}

// Leading blanks, an optional sign, then decimal digits up to the first other character.
long long parseDecimal(const std::string& text, bool allowSign) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' ||
                             text[i] == '\n' || text[i] == '\v' || text[i] == '\f'))
    ++i;
  bool negative = false;
  if (allowSign && i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Stops adding digits once INT_MAX is reached, so a long run of them cannot overflow: at most
    // 2147483646 * 10 + 9 is computed, and the check after the loop cuts the result to INT_MAX.
    // Text without digits gives 0.
    if (value < INT_MAX) value = value * 10 + (text[i] - '0');
  }
  if (value > INT_MAX) value = INT_MAX;
  return negative ? -value : value;
}

}  // namespace

const char* Skin::colourKey(int32_t id) {
  return id >= 0 && id < kSkinColourCount ? kColourKeys[id] : nullptr;
}

const char* Skin::stippleKey(int32_t kind) {
  return kind >= 0 && kind < 5 ? kStippleKeys[kind] : nullptr;
}

void Skin::setFolders(SkinFolders folders) { folderSetting() = std::move(folders); }

const SkinFolders& Skin::folders() { return folderSetting(); }

Skin::Skin() {
  for (Colour& c : colours_) c = Colour{};
  for (uint16_t& s : stipples_) s = kStippleSolid;
  scanInstalledSkins();
  // These entries get values of their own here because applyKeys() does not reset them: when
  // neither skin file has their key, they stay as set here.
  colours_[kConnectorDiscreteColour] = {0.1f, 0.5f, 0.1f, 1.0f};
  colours_[kConnectorDiscreteSelectedColour] = {0.1f, 0.8f, 0.1f, 1.0f};
  colours_[kConnectorDiscreteHoverColour] = {0.1f, 0.6f, 0.1f, 1.0f};
  colours_[kCableDiscreteColour] = {0.1f, 0.5f, 0.1f, 1.0f};
  colours_[kCableDiscreteSelectedColour] = {0.1f, 0.8f, 0.1f, 1.0f};
  colours_[kCableDiscreteHoverColour] = {0.5f, 0.6f, 0.1f, 1.0f};
  colours_[kPassthroughIconColour] = {0.0f, 0.9333f, 0.0f, 0.9333f};
  colours_[kMuteIconColour] = {0.9333f, 0.0f, 0.0f, 0.9333f};
  colours_[kTransportButtonsFillColour] = {0.0f, 0.0f, 0.9333f, 0.9333f};
  colours_[kTransportButtonsFrameColour] = {0.0f, 0.0f, 0.9333f, 0.9333f};
  colours_[kTransportButtonsDisabledColour] = {0.0f, 0.0f, 0.9333f, 0.2333f};
}

void Skin::scanInstalledSkins() {
  // Later finds overwrite earlier ones, so the order sets the precedence: folder 0 beats 1, 1
  // beats 2, and the program's own folder, stored as -1, beats them all. A skin Blue in folders 2
  // and 0 ends as 0, and load() builds its path from that folder.
  for (int n = 2; n >= 0; --n) {
    std::string folder = folderEntry(n);
    if (folder.empty()) continue;
    std::vector<std::pair<std::string, std::string>> found;
    collectSkins(folder, found);
    for (const auto& entry : found) installed_[entry.first] = n;
  }
  std::string base = baseDirectory();
  std::string direct = base + "/Skins/default/skin";
  std::vector<std::pair<std::string, std::string>> found;
  collectSkins(base, found);
  for (const auto& entry : found) {
    installed_[entry.first] = -1;
    // A nested folder named "default" does not replace the program's own default skin.
    if (entry.first == "default" && (defaultSkinPath_.empty() || entry.second == direct))
      defaultSkinPath_ = entry.second;
  }
}

bool Skin::load(const std::string& requested) {
  logInfo("Skin::load " + requested);
  std::string name = requested;
  std::string base = baseDirectory();
  std::string folder;
  auto it = installed_.find(name);
  // An unknown name becomes "default" and is looked for in the program's folder, as is a name
  // stored with -1.
  if (it == installed_.end()) {
    name = "default";
    folder = base;
  } else if (it->second >= 0) {
    folder = folderEntry(it->second);
  } else {
    folder = base;
  }
  std::string skinPath = folder + "/Skins/" + name + "/skin";
  logInfo("Skin::load skinPath " + skinPath);
  if (!fileExists(skinPath)) {
    logError("Skin::load file doesn't exists, reverting to default");
    skinPath = base + "/Skins/default/skin";
    logInfo("Skin::load skinPath " + skinPath);
  }
  std::ifstream skinFile(skinPath);
  if (!skinFile) {
    logError("Can't read Skin: " + skinPath);
    return false;
  }
  logInfo("Reading Skin: " + skinPath);
  std::ifstream defaultFile;
  if (!defaultSkinPath_.empty()) defaultFile.open(defaultSkinPath_);
  if (defaultSkinPath_.empty() || !defaultFile) {
    logError("Can't read default Skin: " + defaultSkinPath_);
    return false;
  }
  logInfo("Reading default Skin: " + defaultSkinPath_);

  // When the chosen skin is the default itself, one reading is enough and its window background
  // counts. Otherwise that key is left out of the default's pairs, so a skin that does not set it
  // gets defaultColour_ from applyKeys() and not the default skin's colour.
  bool same = skinPath == defaultSkinPath_;
  std::map<std::string, std::string> merged;
  readSkinText(defaultFile, merged, same ? std::string() : std::string(kWindowBackgroundKey));
  if (!same) readSkinText(skinFile, merged);
  applyKeys(merged);
  return true;
}

// The first = splits the line, so a value may hold more of them: "a = b=c" gives key a and value
// b=c. A repeated key keeps its last value, also across two calls with the same map; load() relies
// on this by reading the default skin first and the chosen one second.
void Skin::readSkinText(std::istream& in, std::map<std::string, std::string>& keys,
                        const std::string& skipKey) {
  std::string line;
  while (readLine(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key;
    std::string value;
    trimString(line.substr(0, eq), key);
    trimString(line.substr(eq + 1), value);
    if (!skipKey.empty() && key == skipKey) continue;
    keys[key] = value;
  }
}

Colour Skin::parseColour(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (parts.size() < 4) {
    size_t comma = text.find(',', start);
    parts.push_back(
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  float channel[4];
  for (size_t i = 0; i < 4; ++i) {
    const std::string& part = parts[i < parts.size() ? i : parts.size() - 1];
    channel[i] = static_cast<float>(parseDecimal(part, true)) * kByteScale;
  }
  return Colour{channel[0], channel[1], channel[2], channel[3]};
}

// No sign is accepted, so "-5" stops at the minus and gives 0 instead of wrapping to a huge
// number.
uint32_t Skin::parseUnsigned(const std::string& text) {
  return static_cast<uint32_t>(parseDecimal(text, false));
}

uint16_t Skin::parseStipple(const std::string& text) {
  if (text == "DOTTED") return kStippleDotted;
  if (text == "DASHED") return kStippleDashed;
  if (text == "DASH_DOT_DASH") return kStippleDashDotDash;
  return kStippleSolid;
}

std::string Skin::resolveFontPath(const std::string& value) {
  if (value.empty()) return {};
  // Only a plain file name is looked up: a downloaded skin must not name files elsewhere.
  if (value.find('/') != std::string::npos || value.find('\\') != std::string::npos ||
      value.find("..") != std::string::npos) {
    logError("Skin font is no plain file name, ignored: " + value);
    return {};
  }
  for (const std::string& folder : fontFolders()) {
    if (folder.empty()) continue;
    std::string candidate = folder + "/" + value;
    if (fileExists(candidate) && !isDirectory(candidate)) return candidate;
  }
  return {};
}

void Skin::applyKeys(const std::map<std::string, std::string>& keys) {
  // One Skin can be loaded again and again, so these fields go back to their defaults first;
  // otherwise a skin without a name would show that of the skin before it. The other colours and
  // the stipples are not reset and keep their former value when no key gives one.
  inSpacing_ = 8;
  outSpacing_ = 8;
  name_ = "Unknown Skin";
  author_ = "Unknown Skinner";
  authorUrl_.clear();
  colours_[kZimbleWindowBackgroundColour] = defaultColour_;
  colours_[kApplicationWindowBackgroundColour] = defaultColour_;
  for (int id = 0; id < kSkinColourCount; ++id) {
    auto it = keys.find(kColourKeys[id]);
    if (it != keys.end()) colours_[id] = parseColour(it->second);
  }
  for (int kind = 0; kind < 5; ++kind) {
    auto it = keys.find(kStippleKeys[kind]);
    if (it != keys.end()) stipples_[kind] = parseStipple(it->second);
  }
  // Leaves out untouched when the key is absent, so the defaults set above stand. The font lookup
  // further down differs: an absent key or a file not found clears the path.
  auto text = [&keys](const char* key, std::string& out) {
    auto it = keys.find(key);
    if (it != keys.end()) out = it->second;
  };
  auto it = keys.find("connector.in.spacing");
  if (it != keys.end()) inSpacing_ = parseUnsigned(it->second);
  it = keys.find("connector.out.spacing");
  if (it != keys.end()) outSpacing_ = parseUnsigned(it->second);
  text("name", name_);
  text("author", author_);
  text("author.url", authorUrl_);
  auto font = [&keys](const char* key) {
    auto found = keys.find(key);
    return found == keys.end() ? std::string() : resolveFontPath(found->second);
  };
  bodyFontPath_ = font("font.body.normal.windows");
  stateFontPath_ = font("font.body.state.windows");
  hudFontPath_ = font("font.HUD.windows");
  groupsFontPath_ = font("font.body.groups.windows");
}

// The reference points into this object, so a later load() changes the colour behind it.
const Colour& Skin::getColour(int32_t id) const {
  if (id < 0 || id >= kSkinColourCount) return defaultColour_;
  return colours_[id];
}

// The fraction is cut off, not rounded, so 0.5 gives 127. The clamp comes before the cast to a
// byte, which would otherwise wrap. Alpha is not passed on.
wxColour Skin::getWxColour(int32_t id) const {
  const Colour& c = getColour(id);
  auto byte = [](float v) {
    int n = static_cast<int>(v * 255.0f);
    return static_cast<unsigned char>(n < 0 ? 0 : (n > 255 ? 255 : n));
  };
  return wxColour(byte(c.r), byte(c.g), byte(c.b));
}

uint16_t Skin::getStipple(int32_t kind) const {
  if (kind < 0 || kind >= 5) return kStippleSolid;
  return stipples_[kind];
}

void Skin::getSkinNames(std::vector<std::string>& names) const {
  // Appends without clearing names first. A skin found in several folders is listed once, as
  // installed_ is keyed by name.
  for (const auto& entry : installed_) names.push_back(entry.first);
}

}  // namespace korvane
