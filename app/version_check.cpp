/*
 * Fetches a version text over HTTP on a detached worker thread and turns it into a verdict on the
 * GUI thread. start() makes a shared block, hands the worker its own pointer to it and joins the
 * GUI timer's idle list; each idle tick then polls the block's done flag through deliverIfDone().
 * The worker gets copies of the pointer and the request but no reference to the VersionCheck
 * object, so that object may be destroyed first.
 */
#include "app/version_check.h"

#include <curl/curl.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "runtime/config_keys.h"
#include "runtime/download.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "runtime/sysinfo.h"

#ifndef ZIMBLE_VERSION_CHECK_URL
#define ZIMBLE_VERSION_CHECK_URL ""
#endif

namespace korvane {

const char Application_versionCheckURLDefault[] = ZIMBLE_VERSION_CHECK_URL;

namespace {

// A version answer is a few bytes; anything far larger is not one.
constexpr size_t kAnswerLimit = 64 * 1024;

std::string schemeOf(const std::string& url) {
  const size_t colon = url.find("://");
  std::string scheme = colon == std::string::npos ? std::string() : url.substr(0, colon);
  for (char& c : scheme) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return scheme;
}

}  // namespace

std::string versionCheckURL() {
  // Starts as the build's default, which stays unless the settings read replaces it.
  std::string url = Application_versionCheckURLDefault;
  readRegistryString(settingsRoot, Application_versionCheckURL, url);
  return url;
}

std::string versionCheckCAFile() {
  std::string file = Application_versionCheckCAFileDefault;
  readRegistryString(settingsRoot, Application_versionCheckCAFile, file);
  return file;
}

bool isVersionCheckAvailable() { return !versionCheckURL().empty(); }

std::string versionCheckUserAgent() {
  std::string os = osVersionText(true);
  // A header value ends at a line break; keep the text on one line.
  for (char& c : os) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return std::string("Linux [") + os + "] " + kVersionCheckProgramVersion +
         kVersionCheckPlatformMarker;
}

std::string versionCheckMessage(const std::string& body) {
  if (body.empty()) return std::string();
  const size_t dot = body.find('.');
  if (dot == std::string::npos) return std::string();
  const std::string majorText = body.substr(0, dot);
  const long major = std::strtol(majorText.c_str(), nullptr, 10);
  const long minor = std::strtol(body.c_str() + dot + 1, nullptr, 10);
  // With the program at minor 1207, "0.1300" is newer, "0.1207" the latest and "0.1100"
  // unreleased; "1.0" is newer through its major alone. strtol stops at the first non-digit, so a
  // line break after the number does no harm to the comparison.
  std::string message = "Version Check\n";
  // A negative minor taken as unsigned is a very large version: newer.
  if (major != 0 || static_cast<unsigned long>(minor) > kVersionCheckProgramMinor) {
    message += "New version available : " + body;
  } else if (minor == long(kVersionCheckProgramMinor)) {
    message += "This is the latest version";
  } else {
    message += "This is an unreleased version!";
  }
  return message;
}

VersionCheckAnswer fetchVersionText(const VersionCheckRequest& request) {
  static std::once_flag curlReady;
  // Fetches may run on several threads at once; call_once lets one do libcurl's process-wide
  // set-up while the others wait for it.
  std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  VersionCheckAnswer answer;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    answer.curlCode = CURLE_FAILED_INIT;
    logErrorf("VersionCheck - CURLCode: %d", answer.curlCode);
    return answer;
  }
  DownloadBuffer buffer;
  buffer.limit = kAnswerLimit;
  char errorBuffer[CURL_ERROR_SIZE];
  errorBuffer[0] = '\0';
  const std::string userAgent = versionCheckUserAgent();
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendToDownloadBuffer);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &buffer);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // An error page is not a version text.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  // Keeps libcurl from using signals for its time-outs, which would be unsuitable in a program
  // with several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, request.connectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.totalTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, request.caFile.c_str());
  const std::string proxy = getSystemProxy(schemeOf(request.url));
  if (!proxy.empty()) {
    logInfo("Proxy detected: " + maskProxyCredentials(proxy));
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
  }
  const std::string noProxy = getNoProxyList();
  // Set even when the list is empty: an explicit value takes the place of the no_proxy environment
  // variable, which libcurl would otherwise consult.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxy.c_str());

  const CURLcode code = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  answer.curlCode = int(code);
  if (code != CURLE_OK) {
    logErrorf("VersionCheck - CURLCode: %d", answer.curlCode);
    return answer;
  }
  if (buffer.data != nullptr) answer.body.assign(buffer.data, buffer.size);
  return answer;
}

VersionCheck::VersionCheck(Presenter presenter) : presenter_(std::move(presenter)) {}

VersionCheck::~VersionCheck() {
  if (listening_ && HostGUITimer::exists()) HostGUITimer::instance()->removeListener(this);
}

bool VersionCheck::start() {
  VersionCheckRequest request;
  request.url = versionCheckURL();
  request.caFile = versionCheckCAFile();
  return start(request);
}

bool VersionCheck::start(const VersionCheckRequest& request) {
  // state_ stays set until the answer is delivered, so a request that has ended but not been
  // delivered still blocks a new one.
  if (state_ != nullptr || request.url.empty()) return false;
  state_ = std::make_shared<Shared>();
  std::shared_ptr<Shared> shared = state_;
  try {
    std::thread([shared, request] {
      shared->answer = fetchVersionText(request);
      // The release store pairs with the acquire load in deliverIfDone(): once the GUI thread sees
      // true, it also sees the whole answer. The answer must therefore be written first and left
      // alone afterwards.
      shared->done.store(true, std::memory_order_release);
    }).detach();
  } catch (const std::exception& e) {
    logErrorf("VersionCheck - cannot start the request: %s", e.what());
    state_.reset();
    return false;
  }
  // Joining after the thread has started loses nothing, because done is a flag that stays set: a
  // request that ends before this point is found at the next tick.
  if (!listening_) {
    HostGUITimer::instance()->addListener(this);
    listening_ = true;
  }
  return true;
}

bool VersionCheck::deliverIfDone() {
  if (state_ == nullptr || !state_->done.load(std::memory_order_acquire)) return false;
  // The state is taken out and the idle list left before the presenter runs. If the presenter
  // opens a modal box whose loop keeps ticking, a nested call finds no state and returns false, so
  // the verdict is shown once; the presenter may also start another check.
  const std::shared_ptr<Shared> finished = std::move(state_);
  state_.reset();
  if (listening_) {
    if (HostGUITimer::exists()) HostGUITimer::instance()->removeListener(this);
    listening_ = false;
  }
  if (finished->answer.curlCode != 0) return true;  // logged by the request
  const std::string message = versionCheckMessage(finished->answer.body);
  if (!message.empty() && presenter_) presenter_(message);
  return true;
}

void VersionCheck::onGuiIdle(double) { deliverIfDone(); }

}  // namespace korvane
