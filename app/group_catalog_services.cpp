#include "app/group_catalog_services.h"

#include <wx/evtloop.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>

#include <memory>

#include "app/zimble_app.h"
#include "board/board_dialogs.h"
#include "devices/device_factories.h"
#include "engine/zimble_instance.h"
#include "files/board_io_binding.h"
#include "registry/catalog.h"
#include "registry/group_factory.h"

namespace korvane {

namespace {

class WxCatalogProgress : public CatalogProgress {
 public:
  WxCatalogProgress(const std::string& title, const std::string& message, int maximum,
                    bool canCancel) {
    const int style =
        canCancel ? (wxPD_CAN_ABORT | wxPD_AUTO_HIDE) : (wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    wxWindow* parent = canCancel || wxTheApp == nullptr ? nullptr : wxTheApp->GetTopWindow();
    dialog_ = new wxProgressDialog(wxString::FromUTF8(title), wxString::FromUTF8(message),
                                   maximum > 0 ? maximum : 1, parent, style);
    dialog_->SetName(canCancel ? "CatalogProgress" : "GroupsCacheProgress");
    if (!canCancel) dialog_->SetSize(600, 180);
    dialog_->Show();
  }
  ~WxCatalogProgress() override {
    dialog_->Hide();
    dialog_->Destroy();
  }
  bool update(int value, const std::string& message) override {
    return dialog_->Update(value, message.empty() ? wxString() : wxString::FromUTF8(message));
  }

 private:
  wxProgressDialog* dialog_ = nullptr;
};

class ProgramCatalogUI : public CatalogUI {
 public:
  explicit ProgramCatalogUI(ZimbleApp* app) : app_(app) {}
  std::unique_ptr<CatalogProgress> openProgress(const std::string& title,
                                                const std::string& message, int maximum,
                                                bool canCancel) override {
    // None before the main loop runs (start-up): the toolkit's progress window needs it.
    if (wxTheApp == nullptr || wxEventLoopBase::GetActive() == nullptr) return nullptr;
    return std::make_unique<WxCatalogProgress>(title, message, maximum, canCancel);
  }
  void showMessage(const std::string& text, bool error) override {
    app_->showMessage(text, error ? 0 : 1, 0, false, true);
  }
  bool askOkCancel(const std::string& caption, const std::string& text) override {
    wxMessageDialog dialog(nullptr, wxString::FromUTF8(text), wxString::FromUTF8(caption),
                           wxOK | wxCANCEL | wxCENTRE);
    return dialog.ShowModal() == wxID_OK;
  }

 private:
  ZimbleApp* app_;
};

}  // namespace

void installGroupCatalogServices(ZimbleApp* app) {
  static ProgramCatalogUI ui(app);
  setCatalogUI(&ui);
  installGroupFactoryCatalogue();
  GroupFactoryEnvironment env;
  env.baseFolder = app->getBaseDirectory();
  app->getUserFolder(env.userFolder);
  app->getFolder(0, env.cacheFolder);
  env.showProgressDialogs = [app] { return app->showProgressDialogs(); };
  env.loadGroup = loadGroupFile;
  GroupFactory::setEnvironment(std::move(env));
}

ProvidedFactory provideProgramFactory(FactorySlot slot) {
  if (slot == FactorySlot::Group) return GroupFactory::provide();
  return provideDeviceFactory(slot);
}

}  // namespace korvane
