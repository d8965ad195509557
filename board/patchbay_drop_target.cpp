/*
 * Turns what is dropped on the board window into new modules, merged layouts or media pool
 * entries. OnData fetches the data and takeData branches on the format received: file names go by
 * extension through dropFiles, text goes to OnDropText as a module kind id. Both routes end in
 * submitCommand when the board changes, so each such drop can be undone; a media file goes to the
 * pool without a command.
 */
#include "board/patchbay_drop_target.h"

#include <wx/dataobj.h>

#include "board/board_services.h"
#include "board/commands/add_commands.h"
#include "board/scene.h"
#include "engine/zimble_document.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "files/xml_serializer.h"
#include "media/media_pool.h"
#include "registry/factory.h"
#include "runtime/files.h"
#include "runtime/log.h"

namespace korvane {

PatchbayDropTarget::PatchbayDropTarget(ZimbleInstance* instance, double pixelScale)
    : instance(instance), pixelScale(pixelScale) {
  auto* composite = new wxDataObjectComposite();
  files = new wxFileDataObject();
  text = new wxTextDataObject();
  // The true marks files as the preferred format of the composite.
  composite->Add(files, true);
  composite->Add(text);
  SetDataObject(composite);  // the target owns it, and the composite its parts
}

PatchbayDropTarget::~PatchbayDropTarget() = default;

wxDragResult PatchbayDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult suggested) {
  // GetData fills the composite from the drag source; takeData reads files and text, so it must
  // run after this has succeeded.
  if (!GetData()) return wxDragNone;
  return takeData(x, y, suggested);
}

wxDragResult PatchbayDropTarget::takeData(wxCoord x, wxCoord y, wxDragResult suggested) {
  // The cast holds because the constructor installs a composite. The received format tells which
  // of its parts was filled.
  auto* composite = static_cast<wxDataObjectComposite*>(GetDataObject());
  const wxDataFormat format = composite->GetReceivedFormat();
  if (format == wxDataFormat(wxDF_FILENAME)) {
    std::vector<std::string> paths;
    for (const wxString& name : files->GetFilenames()) paths.emplace_back(name.utf8_string());
    if (paths.empty()) return wxDragNone;
    dropFiles(paths);
    return suggested;
  }
  if (format == wxDataFormat(wxDF_UNICODETEXT) || format == wxDataFormat(wxDF_TEXT)) {
    return OnDropText(x, y, text->GetText().utf8_string()) ? suggested : wxDragNone;
  }
  return wxDragNone;
}

// Each board file becomes its own command: dropping a.zimble, b.zgrp and c.wav merges the first,
// adds the second as a group and loads the third into the pool, in that order.
void PatchbayDropTarget::dropFiles(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    std::string extension;
    fileExtensionOf(path, extension, true);
    if (extension == "zimble") {
      dropBoardFile(path, false);
    } else if (extension == "zgrp") {
      dropBoardFile(path, true);
    } else {
      MediaPool::instance()->load(path);
    }
  }
}

void PatchbayDropTarget::dropBoardFile(const std::string& path, bool asGroup) {
  if (!fileExists(path)) return;
  ZimbleGroup* loaded = nullptr;
  {
    XMLSerializer reader;
    reader.setWholeBoard(false);
    // The raw pointer is read before the holder is emptied, and the holder is emptied before its
    // scope ends, so the group outlives it. A failed load leaves loaded null.
    ZimbleGroupPtr holder = reader.load(path, instance, nullptr);
    loaded = holder.get();
    holder.reset(nullptr, true);  // the command takes it
  }
  if (loaded == nullptr) return;
  loaded->restoreAttributes();
  if (instance != nullptr && instance->getDocument() != nullptr) {
    instance->getDocument()->openPendingModuleUIs();
  }
  InstanceBoardEditor* editor = instance ? instance->getBoardEditor() : nullptr;
  // An added group needs the shown group as its parent, null without an editor; a merge is given
  // only the loaded group and the instance.
  if (asGroup) {
    submitCommand(instance,
                  new AddZimbleCommand(editor ? editor->getGroup() : nullptr, loaded, instance));
  } else {
    submitCommand(instance, new MergeGroupCommand(loaded, instance));
  }
}

bool PatchbayDropTarget::OnDropText(wxCoord x, wxCoord y, const std::string& typeId) {
  BoardShell* shell = boardShellOf(instance);
  Zimble* module = nullptr;
  // Creation can fail by exception or by a null result. Both are logged and put in the status
  // line, but only the exception has a reason to show in a message.
  try {
    module = Factory::instance()->newInstance(instance, typeId, std::string());
  } catch (const InstantiationException& e) {
    if (shell != nullptr) shell->showMessage(std::string("Cannot create zimble\n") + e.what());
    logError("OnDropText: cannot create zimble " + typeId + " " + e.what());
    if (shell != nullptr) shell->setStatusMessage("Cannot create zimble");
    return false;
  }
  if (module == nullptr) {
    logError("OnDropText: cannot create zimble 0 : " + typeId);
    if (shell != nullptr) shell->setStatusMessage("Cannot create zimble");
    return false;
  }
  Scene* scene = boardSceneOf(instance);
  InstanceBoardEditor* editor = instance ? instance->getBoardEditor() : nullptr;
  ZimbleGroup* shown = editor ? editor->getGroup() : nullptr;
  if (scene != nullptr) {
    // Drop coordinates are scaled before the conversion to board units: at a pixelScale of 2,
    // window point (100, 40) is looked up as (200, 80). Without a scene the module is still added,
    // with its position left as created.
    module->setViewRect(0, boardPositionAt(scene, x * pixelScale, y * pixelScale));
    scene->unselectAll();
  }
  submitCommand(instance, new AddZimbleCommand(shown, module, instance));
  return true;
}

}  // namespace korvane
