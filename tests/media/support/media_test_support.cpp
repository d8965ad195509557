/*
 * Backs the media tests with scratch folders, runs of command line tools, samples decoded outside
 * the program, a C library built on the spot and captured log text. The helpers build on one
 * another: quote prepares a word for the shell, run and output start the command, and the sample
 * readers have a tool write raw floats to a file and then load it. A reader whose tool fails
 * returns an empty result instead of failing the test, which leaves the decision to the caller.
 * The global environment at the end prepares settings and audio libraries before the tests and
 * ends the services after them.
 */
#include "tests/media/support/media_test_support.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "media/audio_backend.h"
#include "media/media_host.h"
#include "media/media_pool.h"
#include "media/streamer.h"
#include "platform/settings_store.h"

namespace media_test {

TempDir::TempDir() {
  // mkdtemp demands the six trailing X characters and writes the chosen name over them, so the
  // template is copied into a writable buffer with a closing zero.
  std::string tmpl = std::filesystem::temp_directory_path().string() + "/zimble_media_XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (mkdtemp(buf.data())) path_ = buf.data();
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  // A test may have made parts of the folder read-only: open them up before removing.
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  // The top folder was opened up above because it must be readable to be listed. The iterator
  // enters a subfolder only when it moves on, after the body has run, so a closed subfolder is
  // opened in time.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ec))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string findTool(const std::string& name) {
  const char* pathEnv = std::getenv("PATH");
  std::stringstream ss(pathEnv ? pathEnv : "");
  std::string dir;
  while (std::getline(ss, dir, ':')) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::string();
}

std::string pythonWithMido() {
  // The search runs once per process and its result is kept, an empty one too, since trying a
  // candidate starts an interpreter.
  static const std::string found = [] {
    for (std::string py : {findTool("python3"), std::string("/usr/bin/python3")}) {
      if (py.empty() || access(py.c_str(), X_OK) != 0) continue;
      if (run(quote(py) + " -c 'import mido' >/dev/null 2>&1") == 0) return py;
    }
    return std::string();
  }();
  return found;
}

// Wraps s in single quotes, inside which the shell expands nothing. A single quote cannot be
// escaped there, so it closes the quoted part, adds an escaped quote and opens a new part: it's
// becomes 'it'\''s'. An empty string becomes '', which still counts as an argument.
std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

int run(const std::string& command) {
  const int status = std::system(command.c_str());
  if (status == -1) return -1;
  // A command the shell cannot find gives 127, the shell's own status; -1 is left for a shell that
  // could not be started or did not exit normally.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::vector<std::string> midiFilesIn(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ignored;
  for (const auto& e : std::filesystem::directory_iterator(folder, ignored))
    if (e.path().extension() == ".mid") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

std::string runMidoScript(const TempDir& dir, const std::string& script,
                          const std::vector<std::string>& paths) {
  const std::string file = dir.file("mido_script.py");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // script before python opens it.
  std::ofstream(file) << script;
  std::string command = quote(pythonWithMido()) + " " + quote(file) + " " + quote(dir.path());
  for (const std::string& p : paths) command += " " + quote(p);
  return output(command + " 2>&1");
}

bool sox(const std::string& args) { return run("sox " + args + " 2>/dev/null") == 0; }

std::vector<float> soxSamples(const std::string& path) {
  const std::string raw = path + ".sox.raw";
  std::vector<float> samples;
  std::string source = path;
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".w64") == 0) {
    // sox misreads float W64 (its samples do not match the file's bytes):
    // libsndfile's own converter turns it into WAV for sox first.
    source = path + ".conv.wav";
    if (run("sndfile-convert " + quote(path) + " " + quote(source) + " >/dev/null 2>&1") != 0)
      return samples;
  }
  // sox writes little-endian 32-bit floats, which the memcpy below takes over byte for byte, so
  // the host must have the same byte order.
  if (run("sox " + quote(source) + " -t raw -e floating-point -b 32 -L " + quote(raw) +
          " 2>/dev/null") != 0)
    return samples;
  std::ifstream in(raw, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  samples.resize(bytes.size() / 4);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
  std::remove(raw.c_str());
  // Only a converted copy is deleted here; without the comparison this would remove the caller's
  // own file.
  if (source != path) std::remove(source.c_str());
  return samples;
}

std::vector<float> sndfileSamples(const std::string& path, unsigned& channels) {
  // The script gets the input path and the raw output path. The restype of sf_open matters: ctypes
  // assumes a C int, which would cut a 64-bit handle. Each block is sliced to the frames really
  // read, so a short last one carries no stale samples: 100 stereo frames write 800 bytes.
  static const char* const kScript =
      "import ctypes,sys\n"
      "sf=ctypes.CDLL('libsndfile.so.1')\n"
      "class I(ctypes.Structure):\n"
      " _fields_=[('f',ctypes.c_int64),('r',ctypes.c_int),('c',ctypes.c_int),('fm',ctypes.c_int),"
      "('s',ctypes.c_int),('k',ctypes.c_int)]\n"
      "sf.sf_open.restype=ctypes.c_void_p\n"
      "sf.sf_open.argtypes=[ctypes.c_char_p,ctypes.c_int,ctypes.POINTER(I)]\n"
      "sf.sf_readf_float.restype=ctypes.c_int64\n"
      "sf.sf_readf_float.argtypes=[ctypes.c_void_p,ctypes.c_void_p,ctypes.c_int64]\n"
      "i=I()\n"
      "h=sf.sf_open(sys.argv[1].encode(),0x10,ctypes.byref(i))\n"
      "if not h: sys.exit(1)\n"
      "out=open(sys.argv[2],'wb')\n"
      "b=(ctypes.c_float*(4096*i.c))()\n"
      "while True:\n"
      " n=sf.sf_readf_float(h,b,4096)\n"
      " if n<=0: break\n"
      " out.write(bytes(b)[:n*i.c*4])\n"
      "print('channels=%d' % i.c)\n";
  channels = 0;
  std::vector<float> samples;
  const std::string python = findTool("python3");
  if (python.empty()) return samples;
  // A folder of the call's own: the file may lie in a system folder, and other test programs may
  // decode the same file at the same time.
  const TempDir scratch;
  const std::string script = scratch.file("sndfile.py");
  const std::string raw = scratch.file("sndfile.raw");
  writeBytes(script, std::vector<uint8_t>(kScript, kScript + std::strlen(kScript)));
  const std::string text = output(quote(python) + " " + quote(script) + " " + quote(path) + " " +
                                  quote(raw) + " 2>/dev/null");
  // Some of libsndfile's readers print notes of their own on its standard output.
  const size_t told = text.rfind("channels=");
  // The script prints this label after its last block is written, so finding it means the decoding
  // loop ended. The 9 below is the label's length.
  if (told == std::string::npos) return samples;
  channels = static_cast<unsigned>(std::atoi(text.c_str() + told + 9));
  const std::vector<uint8_t> bytes = readBytes(raw);
  samples.resize(bytes.size() / 4);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
  return samples;
}

std::vector<std::string> themeSounds() {
  std::set<std::string> found;
  std::error_code ec;
  for (const auto& e :
       std::filesystem::directory_iterator("/usr/share/sounds/freedesktop/stereo", ec)) {
    // Links resolve to their target, so names that share a file fall together in the set, which
    // also sorts them. A dangling link sets ec and is skipped.
    const std::string real = std::filesystem::canonical(e.path(), ec).string();
    if (!ec) found.insert(real);
  }
  return {found.begin(), found.end()};
}

std::string soxi(const std::string& path, const std::string& flag) {
  std::string s = output("soxi -" + flag + " " + quote(path) + " 2>/dev/null");
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

std::string sndfileInfo(const std::string& path) {
  return output("sndfile-info " + quote(path) + " 2>&1");
}

std::string buildSharedLibrary(const TempDir& dir, const std::string& name,
                               const std::string& source) {
  std::string cc = findTool("cc");
  if (cc.empty()) cc = findTool("gcc");
  if (cc.empty()) return std::string();
  const std::string src = dir.file(name + ".c");
  const std::string lib = dir.file("lib" + name + ".so");
  std::ofstream(src) << source;
  if (run(quote(cc) + " -shared -fPIC -O1 -o " + quote(lib) + " " + quote(src) + " 2>&1") != 0)
    return std::string();
  return lib;
}

// Open takes only paths ending in .kvaf and narrows them unit by unit, so they must be ASCII.
// Sample data starts at byte 20 (4 + 4 + 4 + 8), which puts frame 10 of a stereo file at 20 + 10 *
// 4 * 2 = 100. The header reports the declared frame count while Readf returns what the file
// really holds, so the two can differ.
std::string fakeKvafSource() {
  return R"(
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct { FILE* f; int32_t channels; int64_t frames; long data; } KFile;
static void (*logCallback)(const char*, int);

uint64_t Open(const uint16_t* wpath, void* header, uint32_t mode) {
  char path[1024];
  int n = 0;
  while (wpath[n] && n < 1023) { path[n] = (char)wpath[n]; ++n; }
  path[n] = 0;
  if (n < 5 || strcmp(path + n - 5, ".kvaf") != 0) return 0;
  FILE* f = fopen(path, "rb");
  if (!f) return 0;
  char magic[4]; int32_t ch, rate; int64_t frames;
  if (fread(magic, 1, 4, f) != 4 || memcmp(magic, "KVAF", 4) != 0 ||
      fread(&ch, 4, 1, f) != 1 || fread(&rate, 4, 1, f) != 1 || fread(&frames, 8, 1, f) != 1) {
    fclose(f);
    return 0;
  }
  KFile* k = (KFile*)calloc(1, sizeof(KFile));
  k->f = f; k->channels = ch; k->frames = frames; k->data = ftell(f);
  unsigned char* h = (unsigned char*)header;
  memcpy(h + 0, &frames, 8);
  memcpy(h + 8, &rate, 4);
  memcpy(h + 12, &ch, 4);
  int32_t format = 0x10006, one = 1;
  memcpy(h + 16, &format, 4);
  memcpy(h + 20, &one, 4);
  memcpy(h + 24, &one, 4);
  if (logCallback) logCallback("opened", 0);
  (void)mode;
  return (uint64_t)(uintptr_t)k;
}
uint8_t Close(uint64_t h) { KFile* k = (KFile*)(uintptr_t)h; fclose(k->f); free(k); return 1; }
int64_t Seek(uint64_t h, int64_t frame, int32_t whence) {
  KFile* k = (KFile*)(uintptr_t)h;
  if (whence != 0 || fseek(k->f, k->data + frame * 4 * k->channels, SEEK_SET) != 0) return -1;
  return frame;
}
int64_t Readf(uint64_t h, float* buf, int64_t frames) {
  KFile* k = (KFile*)(uintptr_t)h;
  return (int64_t)fread(buf, 4 * k->channels, (size_t)frames, k->f);
}
int64_t Readd(uint64_t h, double* buf, int64_t frames) {
  KFile* k = (KFile*)(uintptr_t)h;
  float* tmp = (float*)malloc(frames * k->channels * 4 + 4);
  int64_t got = Readf(h, tmp, frames);
  for (int64_t i = 0; i < got * k->channels; ++i) buf[i] = tmp[i];
  free(tmp);
  return got;
}
int64_t Reads(uint64_t h, int16_t* buf, int64_t frames) {
  KFile* k = (KFile*)(uintptr_t)h;
  float* tmp = (float*)malloc(frames * k->channels * 4 + 4);
  int64_t got = Readf(h, tmp, frames);
  for (int64_t i = 0; i < got * k->channels; ++i) buf[i] = (int16_t)(tmp[i] * 32767.0f);
  free(tmp);
  return got;
}
int64_t Readi(uint64_t h, int32_t* buf, int64_t frames) { (void)h; (void)buf; (void)frames; return 0; }
void GetFormatInfo(uint64_t h, char* description) { (void)h; strcpy(description, "fake kvaf"); }
void SetLogCallback(void (*cb)(const char*, int)) { logCallback = cb; }
)";
}

void writeKvafFile(const std::string& path, int channels, int rate, int64_t declaredFrames,
                   const std::vector<float>& samples) {
  std::ofstream out(path, std::ios::binary);
  out.write("KVAF", 4);
  int32_t ch = channels, r = rate;
  out.write(reinterpret_cast<const char*>(&ch), 4);
  out.write(reinterpret_cast<const char*>(&r), 4);
  out.write(reinterpret_cast<const char*>(&declaredFrames), 8);
  out.write(reinterpret_cast<const char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * 4));
}

void restoreAudioLibraries() {
  // The old factory goes first, then the libraries are loaded, and the type lists are built last,
  // with the new libraries in place.
  korvane::KVAF::Factory::destroy();
  korvane::KVAF::Factory::instance()->load("libzimble-no-kvaf.so", korvane::kDefaultSndfileLibrary);
  korvane::MediaPool::instance()->buildFileTypeLists();
}

LogCapture::LogCapture() { testing::internal::CaptureStdout(); }

// Ends a capture that was not read: googletest allows one stdout capture at a time, and output
// would otherwise stay redirected.
LogCapture::~LogCapture() { text(); }

// The first call ends the capture and stores the text. Later calls, contains() included, return
// that same text, so output written after the first call is not in it. The flush moves what C
// stdio still buffers into the capture.
const std::string& LogCapture::text() {
  if (active_) {
    fflush(stdout);
    text_ = testing::internal::GetCapturedStdout();
    active_ = false;
  }
  return text_;
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

namespace {

// Settings in a private folder; the usual libraries loaded once for all
// tests; the process-wide services ended at the close of the run.
class MediaEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    settings_ = std::make_unique<TempDir>();
    platform::setSettingsFolder(settings_->path());
    restoreAudioLibraries();
  }
  // The services end while the settings folder still exists; the folder is deleted last, after the
  // settings path has been changed.
  void TearDown() override {
    korvane::MediaPool::destroy();
    korvane::Streamer::shutdown();
    korvane::KVAF::Factory::destroy();
    platform::setSettingsFolder(std::string());
    settings_.reset();
  }

 private:
  std::unique_ptr<TempDir> settings_;
};

// This initialiser runs before main, so the environment is registered before the tests start.
// googletest takes ownership, so nothing here deletes it.
[[maybe_unused]] testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new MediaEnvironment);

}  // namespace

}  // namespace media_test
