/*
 * Loads, saves and replaces the board that an instance runs, from files and from blocks of memory.
 * Both ways of loading close the current board, let the serializer build a new group and end in
 * install, which puts an empty board in place if there is nothing usable. root_ owns the group,
 * while mainGroup_ and the instance only point to it, so the instance is detached before root_ is
 * released. A save to a file goes through a temporary file that commitFile renames over the
 * destination. A block in memory is a short header followed by the board's text, packed with zlib.
 */
#include "engine/zimble_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "engine/board_io.h"
#include "engine/device_manager.h"
#include "engine/engine_services.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "model/parameter_pool.h"
#include "model/zimble.h"
#include "runtime/config_keys.h"
#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/settings.h"

namespace korvane {

namespace {

// Stands in for the path when a board must not be tied to the file it came from, as with the
// default layout, a damaged board or a memory block.
constexpr char kUntitled[] = "Untitled";
// What a save writes its new file as before the rename, and how long such a file must have been
// left alone to count as the leftover of a save that never ended.
constexpr char kSaveTag[] = "save";
constexpr char kSaveExtension[] = ".zimble";
constexpr int kUnfinishedSaveSeconds = 60;

// Run both when a board is opened and when it is saved, on the folder of that board. The age limit
// spares the temporary file of a save that another process may be writing at this moment.
void removeUnfinishedSaves(const std::string& boardPath) {
  std::string folder;
  fileDirectoryOf(folder, boardPath);
  removeTempFileLeftovers(folder.empty() ? "/" : folder, kSaveTag, kSaveExtension,
                          kUnfinishedSaveSeconds);
}

// A failed write in words, from the system's error.
std::string saveErrorText(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return "no room is left on its file system";
    case EROFS:
      return "its file system is read-only";
    case EACCES:
    case EPERM:
      return "there is no permission to write in its folder";
    case ENOENT:
    case ENOTDIR:
      return "its folder does not exist";
    // Reached when a save fails without a system error, for instance when there is no board or no
    // serializer.
    case 0:
      return "the board could not be written";
    default:
      return std::strerror(error);
  }
}

// Gives null for a status it does not list; logZlibStatus then prints the number, so -2 appears as
// "unknown ERROR:-2".
const char* zlibStatusText(int status) {
  switch (status) {
    case Z_OK:
      return "Z_OK";
    case Z_BUF_ERROR:
      return "Z_BUF_ERROR";
    case Z_MEM_ERROR:
      return "Z_MEM_ERROR";
    case Z_DATA_ERROR:
      return "Z_DATA_ERROR";
    default:
      return nullptr;
  }
}

// "<text>Z_OK" as an information line, anything else as an error line.
void logZlibStatus(const std::string& text, int status) {
  const char* name = zlibStatusText(status);
  const std::string line =
      name != nullptr ? text + name : text + "unknown ERROR:" + std::to_string(status);
  if (status == Z_OK) {
    logInfo(line);
  } else {
    logError(line);
  }
}

// The memory-block lines carry the instance's address after the prefix.
std::string chunkLine(const ZimbleInstance* instance, const std::string& text) {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(instance));
  return address + text;
}

// Builds the value from single bytes, so neither the machine's byte order nor the alignment of the
// block matters: 78 56 34 12 gives 0x12345678.
uint32_t readLE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void writeLE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Flushes a file's (or folder's) data to the disk.
bool syncPath(const std::string& path, bool folder) {
  const int fd = ::open(path.c_str(), (folder ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Some file systems cannot sync a folder and answer EINVAL or EROFS. That counts as success for
  // a folder, but not for a file.
  const bool ok = ::fsync(fd) == 0 || (folder && (errno == EINVAL || errno == EROFS));
  ::close(fd);
  return ok;
}

// The process's file creation mask, read without changing it (umask(2) would change it for
// every thread for a moment).
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The kernel writes the mask in octal, so "0022" must be read in base 8 to give 022. Where the
    // line is absent, the usual 022 is returned below.
    if (line.rfind("Umask:", 0) == 0) return mode_t(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return 022;
}

// A group with ports is meant to be wired into another board, so install refuses it as the main
// one.
bool hasConnectors(ZimbleGroup* group) {
  return !group->getPorts(kSideInput).empty() || !group->getPorts(kSideOutput).empty();
}

}  // namespace

ZimbleDocument::ZimbleDocument(ZimbleInstance* instance) : instance_(instance) {
  logInfo("ZimbleDocument ctor in");
  logInfo("ZimbleDocument ctor out");
}

ZimbleDocument::~ZimbleDocument() {
  logInfo("ZimbleDocument dtor in");
  // The instance is cleared only if it still points to this document's group, so a group set by
  // someone else stays. This must come before root_ is reset, or the instance would be left with a
  // dangling pointer.
  if (instance_ != nullptr && mainGroup_ != nullptr && instance_->getMainGroup() == mainGroup_) {
    instance_->setMainGroup<ZimbleGroup>(nullptr);
  }
  root_.reset();
  mainGroup_ = nullptr;
  logInfo("ZimbleDocument dtor out");
}

// Null brings back the built-in environment, so the other methods can use environment_ without
// testing it. Only the pointer is kept, so the object must live as long as it is set here.
void ZimbleDocument::setEnvironment(DocumentEnvironment* environment) {
  environment_ = environment != nullptr ? environment : &defaultEnvironment_;
}

void ZimbleDocument::setFilePath(const std::string& path) {
  if (&path != &filePath_) filePath_ = path;
}

// Tries the configured override, then the application folder if it differs from the base folder,
// then the base folder's layouts. With mustExist a missing candidate is passed over, but the last
// path is returned without a test, so the caller must still be ready for a missing file.
void ZimbleDocument::getDefaultLayoutPath(std::string& out, bool mustExist) {
  const std::string name =
      environment_->isReWireDevice() ? "defaultReWire.zimble" : "default.zimble";
  std::string value;
  if (environment_->getIniOverrideText(iniDefaultLayout, value)) {
    logInfo("Default layout for instance: " + value);
    if (!mustExist || fileExists(value)) {
      out = value;
      return;
    }
  }
  std::string baseDir;
  readRegistryString(settingsRoot, Application_baseDir_x64, baseDir);
  const std::string folder = environment_->applicationFolder(0);
  if (!folder.empty() && folder != baseDir) {
    const std::string candidate = folder + "/" + name;
    if (!mustExist || fileExists(candidate)) {
      out = candidate;
      return;
    }
  }
  out = baseDir + "/layouts/" + name;
}

// The title replaces the path, so a later save does not go to the default layout by itself. If the
// file cannot be opened, install has already put an empty board in place.
void ZimbleDocument::openDefault() {
  logInfo("ZimbleDocument looking for default.zimble");
  std::string path;
  getDefaultLayoutPath(path, true);
  if (!open(path, kUntitled)) logError("Default document not found:" + path);
}

// Reads the whole board and drops the result; the board that is open is not touched.
bool ZimbleDocument::holdsBoard(const std::string& path, std::string& reason) {
  return readBoard(path, reason) != nullptr;
}

// Separates reading from replacing: a caller can learn that a file is unreadable, with the reason,
// while the current board still runs, and pass the result to openRead later.
std::unique_ptr<ReadBoardFile> ZimbleDocument::readBoard(const std::string& path,
                                                         std::string& reason) {
  if (!fileExists(path)) {
    reason = "the file cannot be found";
    return nullptr;
  }
  BoardSerializer* serializer = getBoardSerializer();
  if (serializer == nullptr) {
    reason = "no board reader is installed";
    return nullptr;
  }
  return serializer->readBoard(path, reason);
}

bool ZimbleDocument::open(const std::string& path, const char* title) {
  return openRead(path, title, nullptr);
}

// Takes over the board read beforehand, or reads the file itself when given null. The current
// board is closed before the file is looked at, so a failure here ends with an empty board, not
// with the old one.
bool ZimbleDocument::openRead(const std::string& path, const char* title,
                              std::unique_ptr<ReadBoardFile> read) {
  // Set before the old board goes away. install is reached on each path from here and sets it back
  // to false.
  if (instance_ != nullptr) instance_->setLoading(true);
  close();
  ZimbleGroupPtr loaded;
  unmade_.clear();
  BoardSerializer* serializer = getBoardSerializer();
  if (!fileExists(path)) {
    logError("openDocument file:" + path + " not found!");
  } else if (serializer == nullptr) {
    logError("openDocument: no board reader to open " + path);
  } else {
    removeUnfinishedSaves(path);
    std::string error;
    loaded = read != nullptr
                 ? serializer->loadReadBoard(path, *read, instance_, &pendingModuleUIs_, error)
                 : serializer->loadBoard(path, instance_, &pendingModuleUIs_, error);
    read.reset();
    if (!loaded) logError("openDocument: " + error);
    if (loaded) unmade_ = serializer->lastLoadUnmade();
    if (loaded && serializer->lastLoadIncomplete()) {
      logError("openDocument: " + path + " is damaged; what could be read is kept as Untitled");
      // The readable part is installed under the untitled name, so that saving it does not replace
      // the damaged file, from which more might still be recovered.
      return install(std::move(loaded), kUntitled, false);
    }
  }
  return install(std::move(loaded), title != nullptr ? title : path, true);
}

// The common end of all loading. It takes over the group, or makes an empty one if given null, and
// returns true only for a complete board. False therefore has two meanings: an empty board was
// installed, or a damaged one was installed as far as it could be read.
bool ZimbleDocument::install(ZimbleGroupPtr loaded, const std::string& name, bool complete) {
  if (loaded && hasConnectors(loaded.get())) {
    showError(
        "Cannot open a group as main layout\nPlease add it as a regular zimble from the palette");
    loaded = ZimbleGroupPtr();
    close();
  }
  const bool ok = static_cast<bool>(loaded);
  if (!ok) {
    // These entries were gathered for the board that has just been given up and must not be opened
    // on the empty one.
    pendingModuleUIs_.clear();
    loaded = ZimbleGroup::create();
  }
  // From here root_ owns the group and mainGroup_ is a plain pointer to it; the two must change
  // together, as they do in close.
  root_ = std::make_unique<ZimbleGroupPtr>(std::move(loaded));
  mainGroup_ = root_->get();
  if (instance_ != nullptr) instance_->setMainGroup(mainGroup_);
  mainGroup_->init(instance_, instance_ != nullptr ? instance_->getDSPInfo() : nullptr);
  // A board that failed to load must not lend its name to the empty one: a Save would then
  // overwrite the file that could not be read.
  filePath_ = ok ? name : kUntitled;

  InstanceShell* shell = instance_ != nullptr ? instance_->getShell() : nullptr;
  const bool mainWindow = shell != nullptr && shell->hasMainWindow();
  if (mainWindow) environment_->showBoard(mainGroup_);
  mainGroup_->restoreAttributes();
  // Without a main window the list is kept, and openPendingModuleUIs can open the editors later.
  if (mainWindow) {
    instance_->openModuleUIs(pendingModuleUIs_);
    pendingModuleUIs_.clear();
  }
  // What was read of a damaged board differs from its file: closing must offer to save it.
  damaged_ = ok && !complete;
  if (instance_ != nullptr) {
    if (damaged_) {
      instance_->markEdited();
    } else {
      instance_->markSaved();
    }
  }
  if (mainWindow) environment_->refreshTitle();
  ParameterPool::instance()->addZimble(mainGroup_, false, true);
  if (instance_ != nullptr) instance_->setLoading(false);

  int updateOnLoad = OSC_updateOnLoadDefault;
  readRegistryInt(settingsRoot, OSC_updateOnLoad, updateOnLoad);
  if (updateOnLoad == 1) {
    logInfo("OSCUpdateAll");
    // Comes last, when the board has been initialised, its attributes restored and its parameters
    // added to the pool.
    mainGroup_->sendParametersOSC();
  }
  return ok && complete;
}

// Leaves the document with no group at all until install runs. The save methods and closeModuleUIs
// test mainGroup_ for this state.
void ZimbleDocument::close() {
  if (instance_ != nullptr && mainGroup_ != nullptr && instance_->getMainGroup() == mainGroup_) {
    instance_->setMainGroup<ZimbleGroup>(nullptr);
  }
  root_.reset();
  mainGroup_ = nullptr;
  pendingModuleUIs_.clear();
  filePath_.clear();
  environment_->clearUndoHistory();
  int clearPool = Application_clearMediapoolOnFileLoadingDefault;
  readRegistryInt(settingsRoot, Application_clearMediapoolOnFileLoading, clearPool);
  if (clearPool == 1) environment_->unloadMediaPool();
}

// Writes the board beside its destination and swaps it in through commitFile. The stored path, the
// edited mark and the title change only after success, so a failed save leaves the document as
// edited as it was. With setPath false it saves a copy and the document keeps its own path.
bool ZimbleDocument::save(const std::string& path, const WindowRect* rect, bool setPath,
                          bool clearModified, bool /*unused*/, bool noBackup) {
  bool ok = false;
  int error = 0;
  BoardSerializer* serializer = getBoardSerializer();
  if (mainGroup_ == nullptr) {
    logError("saveDocument: no board to save");
  } else if (serializer == nullptr) {
    logError("saveDocument: no board writer installed");
    logError("saveDocument FAILED!");
  } else {
    mainGroup_->saveAttributes();
    if (rect != nullptr) mainGroup_->setViewRect(0, *rect);
    // The new file is made beside the destination so that the final rename cannot cross file
    // systems and replaces the destination in one step.
    // A link is followed: the file it names is the one replaced.
    std::string target = path;
    char resolved[PATH_MAX];
    // If the path is a link to /data/a.zimble, the new file is made in /data and replaces
    // a.zimble, while the link stays. For a file that does not exist yet realpath fails and the
    // path is used as given.
    if (::realpath(path.c_str(), resolved) != nullptr) target = resolved;
    std::string folder;
    fileDirectoryOf(folder, target);
    if (folder.empty()) folder = "/";
    std::string temp;
    std::string reason;
    removeUnfinishedSaves(target);
    if (!makeTempFileName(temp, folder, kSaveTag, kSaveExtension)) {
      error = errno;
      logError("saveDocument FAILED!");
    } else if (!serializer->saveBoard(mainGroup_, temp, instance_, true, reason)) {
      // errno is copied before anything is logged, because logging and deleting the file may
      // change it.
      error = errno;
      logError("saveDocument: " + reason);
      logError("saveDocument FAILED!");
      fileDelete(temp);
    } else {
      ok = commitFile(temp, target, noBackup, error);
    }
  }
  lastSaveError_ = ok ? std::string() : saveErrorText(error);
  // The path as the caller gave it is kept, not the resolved one, so a board opened through a link
  // keeps the link's name.
  if (ok && setPath) filePath_ = path;
  if (ok && clearModified && instance_ != nullptr) instance_->markSaved();
  if (ok && (setPath || clearModified)) environment_->refreshTitle();
  return ok;
}

// Puts a finished temporary file in the place of the destination. On failure it deletes the
// temporary file, reports the error and returns false, with the old destination still there.
bool ZimbleDocument::commitFile(const std::string& temp, const std::string& destination,
                                bool noBackup, int& error) {
  // The new file gets the old file's permissions (a fresh one those of an ordinary file).
  struct stat old {};
  mode_t mode = 0;
  if (::stat(destination.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    // With a mask of 022 this gives 0644.
    mode = 0666 & ~currentUmask();
  }
  // Mode and data are settled before the rename. Otherwise the destination could appear with the
  // wrong permissions, or after a power loss name a file whose contents never reached the disk.
  bool ok = ::chmod(temp.c_str(), mode) == 0 && syncPath(temp, false);
  if (ok) {
    // The backup is a copy, not a rename, so the destination exists at every moment. A copy that
    // fails does not stop the save.
    if (!noBackup && fileExists(destination))
      fileCopy(destination, destination + ".previous", true);
    logInfo("copying saved file to: " + destination);
    ok = ::rename(temp.c_str(), destination.c_str()) == 0;
  }
  if (!ok) {
    error = errno;
    logErrorf("copyFile failed! (%s)", std::strerror(error));
    showError("File saving failed when attempting to copy file to destination");
    fileDelete(temp);
    return false;
  }
  std::string folder;
  fileDirectoryOf(folder, destination);
  // Makes the rename itself last through a power loss. The result is not used, since the
  // destination has already been replaced.
  syncPath(folder.empty() ? "/" : folder, true);
  return true;
}

void ZimbleDocument::openPendingModuleUIs(void* /*unused*/) {
  if (instance_ != nullptr) instance_->openModuleUIs(pendingModuleUIs_);
  pendingModuleUIs_.clear();
}

// Passes the same list that openPendingModuleUIs opens from and then empties.
void ZimbleDocument::closeModuleUIs() {
  if (mainGroup_ != nullptr) mainGroup_->closeAllEditors(pendingModuleUIs_);
}

void ZimbleDocument::showError(const std::string& text) {
  logError(text);
  InstanceShell* shell = instance_ != nullptr ? instance_->getShell() : nullptr;
  if (shell != nullptr) shell->showErrorMessage(text);
}

bool ZimbleDocument::isPlaying() {
  // The manager is asked for only if it already exists, so a mere query does not bring it into
  // being.
  return instance_ != nullptr && DeviceManager::exists() &&
         DeviceManager::instance()->isPlaying(instance_, true);
}

// With a main window the request is a toggle and play is not looked at, so the caller must know
// the current state and ask only for a change. An instance is required.
bool ZimbleDocument::playStop(bool play) {
  InstanceShell* shell = instance_->getShell();
  if (shell != nullptr && shell->hasMainWindow()) {
    shell->playToggle();
    return true;
  }
  return DeviceManager::instance()->playStopRequest(instance_, play);
}

// Hands out a pointer into chunkBuffer_, which the document owns: the caller must not free it, and
// it holds until the next successful call or the end of the document. On failure the results are
// null and 0, and the earlier buffer is left as it was.
bool ZimbleDocument::saveDocumentChunk(const uint8_t** block, size_t* length) {
  if (block != nullptr) *block = nullptr;
  if (length != nullptr) *length = 0;
  BoardSerializer* serializer = getBoardSerializer();
  std::string text;
  std::string error;
  if (mainGroup_ == nullptr || serializer == nullptr) {
    logError("saveDocumentChunk saveDocument failed!");
    return false;
  }
  mainGroup_->saveAttributes();
  if (!serializer->saveBoardToText(mainGroup_, text, instance_, true, error)) {
    logError("saveDocumentChunk: " + error);
    logError("saveDocumentChunk saveDocument failed!");
    return false;
  }
  // openDocumentChunk applies the same limit, so a block that it would refuse as too long is not
  // made.
  if (text.size() > kMaxChunkBoardBytes) {
    logError(chunkLine(instance_, " saveDocumentChunk Major ERROR!"));
    return false;
  }
  const uLong n = uLong(text.size());
  // The largest size zlib can need for n bytes, so compress cannot run out of room in the buffer.
  const uLong bound = compressBound(n);
  logInfo(chunkLine(instance_, " saveDocumentChunk KcompressBound(" + std::to_string(n) +
                                   ") = " + std::to_string(bound)));
  std::vector<uint8_t> buffer;
  try {
    buffer.assign(bound + kChunkHeaderSize, 0);
  } catch (const std::bad_alloc&) {
    logError(chunkLine(instance_, " saveDocumentChunk Major ERROR!"));
    return false;
  }
  // Goes in as the room available and comes back as the size really used, to which the buffer is
  // cut below.
  uLongf produced = bound;
  const int status = compress(buffer.data() + kChunkHeaderSize, &produced,
                              reinterpret_cast<const Bytef*>(text.data()), n);
  logZlibStatus(chunkLine(instance_, " saveDocumentChunk compress: "), status);
  if (status != Z_OK) return false;
  logInfo(
      chunkLine(instance_, " saveDocumentChunk real compressed size = " + std::to_string(produced) +
                               " + size header:" + std::to_string(kChunkHeaderSize)));
  writeLE32(buffer.data(), kChunkMagic);
  // The length stored is that of the unpacked text, which the reader needs to size its buffer. A
  // text of 5000 bytes is written as 88 13 00 00.
  writeLE32(buffer.data() + 4, uint32_t(n));
  buffer.resize(produced + kChunkHeaderSize);
  chunkBuffer_ = std::move(buffer);
  logInfo(chunkLine(instance_,
                    " saveDocumentChunk final size = " + std::to_string(chunkBuffer_.size())));
  if (instance_ != nullptr) instance_->markSaved();
  if (block != nullptr) *block = chunkBuffer_.data();
  if (length != nullptr) *length = chunkBuffer_.size();
  return true;
}

// Works in two stages. Until the block is fully unpacked, a failure returns with the current board
// and the audio untouched; after that the old board is closed and install always puts another in
// its place.
bool ZimbleDocument::openDocumentChunk(const uint8_t* block, size_t length) {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(block));
  logInfo(chunkLine(instance_, std::string(" openDocumentChunk received chunk(") + address +
                                   ") of size: " + std::to_string(length)));
  if (length == 0 || block == nullptr) {
    logError("size of 0, most likely a bad save");
    return false;
  }
  if (instance_ != nullptr && !instance_->isGuiThread()) {
    logError(chunkLine(instance_, " Not in main thread?!!!! unknown behaviour follows"));
  }
  const std::string major = chunkLine(instance_, " openDocumentChunk Major ERROR!");

  // The block is checked and unpacked before anything stops or changes.
  if (length <= kChunkHeaderSize) {
    logError(chunkLine(instance_, " openDocumentChunk INVALID CHUNK 1"));
    logError(major);
    return false;
  }
  const uint32_t magic = readLE32(block);
  uint32_t stored = readLE32(block + 4);
  if (magic == kChunkMagic) {
    logInfo(chunkLine(instance_, " openDocumentChunk valid chunk, right endian!"));
  } else if (magic == byteSwap32(kChunkMagic)) {
    // A swapped magic means the whole header was written in the other byte order, so the length is
    // turned as well: 0x88130000 becomes 0x1388, which is 5000. The packed data is a plain stream
    // of bytes and needs no change.
    stored = byteSwap32(stored);
    logInfo(chunkLine(instance_, " openDocumentChunk valid chunk, endian swapped!"));
  } else {
    logError(chunkLine(instance_, " openDocumentChunk INVALID CHUNK 2"));
    showError("Invalid Saved File!");
    logError(major);
    return false;
  }
  logInfo(chunkLine(instance_,
                    " openDocumentChunk previous valid chunk size:" + std::to_string(stored)));
  // The length comes from the block itself, so it is checked before any memory is reserved for it.
  if (stored == 0 || stored > kMaxChunkBoardBytes) {
    logErrorf("openDocumentChunk: stored length %u out of range (at most %u)", stored,
              kMaxChunkBoardBytes);
    logError(major);
    return false;
  }
  std::string text;
  try {
    text.assign(stored, '\0');
  } catch (const std::bad_alloc&) {
    logError(major);
    return false;
  }
  uLongf produced = stored;
  const int status = uncompress(reinterpret_cast<Bytef*>(text.data()), &produced,
                                block + kChunkHeaderSize, uLong(length - kChunkHeaderSize));
  logZlibStatus(chunkLine(instance_, " openDocumentChunk uncompress: "), status);
  logInfo(chunkLine(instance_, " openDocumentChunk current valid chunk size:" +
                                   std::to_string(status == Z_OK ? produced : stored)));
  // Both tests are needed: a text longer than its stored length makes uncompress fail, but a
  // shorter one returns Z_OK. With 5000 stored and 4000 unpacked, the block is refused here.
  if (status != Z_OK || produced != stored) {
    if (status == Z_OK) logError("openDocumentChunk: the board is shorter than its stored length");
    logError(major);
    return false;
  }

  const bool wasPlaying = isPlaying();
  if (wasPlaying) {
    logInfo(chunkLine(instance_, " openDocumentChunk Processing is on, so stopping audio"));
    // If the audio cannot be stopped, the current board is kept, because close must not remove a
    // group that is being processed.
    if (!playStop(false)) {
      logError(major);
      return false;
    }
  }
  if (instance_ != nullptr) instance_->setLoading(true);
  close();
  ZimbleGroupPtr loaded;
  BoardSerializer* serializer = getBoardSerializer();
  std::string error;
  bool complete = true;
  if (serializer == nullptr) {
    error = "no board reader installed";
  } else {
    loaded = serializer->loadBoardText(text, instance_, &pendingModuleUIs_, "memory block", error);
    if (loaded && serializer->lastLoadIncomplete()) {
      logError(chunkLine(instance_, " openDocumentChunk: the board in the block is damaged"));
      complete = false;
    }
  }
  if (!loaded) logError(chunkLine(instance_, " openDocumentChunk openDocument: " + error));
  const bool ok = install(std::move(loaded), kUntitled, complete);

  // Audio starts again only if it was running before and the setting allows it; otherwise it stays
  // stopped after the load. If the restart fails the result is false, although the new board is
  // already in place.
  if (wasPlaying) {
    int autoProcess = Application_autoProcessDefault;
    readRegistryInt(settingsRoot, Application_autoProcess, autoProcess);
    if (autoProcess != 0) {
      logInfo("openDocumentChunk Processing at startup is on, so starting audio");
      if (!playStop(true)) {
        logError(major);
        return false;
      }
    }
  }
  return ok;
}

}  // namespace korvane
