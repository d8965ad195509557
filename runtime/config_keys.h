#pragma once
// Names of the program's settings and their defaults, and the override file.
//
// Every setting is a value directly in the key settingsRoot (runtime/settings.h).
// Each value name has a constant spelled like its text with "." replaced by "_"
// ("DSP.bufferSize" is DSP_bufferSize); where readers apply a default it stands
// beside it with "Default" appended (DSP_bufferSizeDefault). A reader presets its
// variable to that default and then reads:
//
//   int blockSize = DSP_bufferSizeDefault;
//   readRegistryInt(settingsRoot, DSP_bufferSize, blockSize);
//
// Flags are integers that count as on only when they equal 1.
// The constants are compile-time texts, usable from any static initialiser.

#include <initializer_list>
#include <string>
#include <string_view>

namespace korvane {

inline constexpr char settingsRoot[] = "Software\\KorvaneZimble";

// Application
inline constexpr char Application_autoProcess[] = "Application.autoProcess";
inline constexpr int Application_autoProcessDefault = 1;
inline constexpr char Application_autosave[] = "Application.autosave";
inline constexpr int Application_autosaveDefault = 0;
inline constexpr char Application_autoSaveTime[] = "Application.autoSaveTime";
inline constexpr int Application_autoSaveTimeDefault = 300;
inline constexpr char Application_keepAutosaveSetting[] = "Application.keepAutosaveSetting";
inline constexpr int Application_keepAutosaveSettingDefault = 0;
inline constexpr char Application_baseDir_x64[] = "Application.baseDir_x64";
inline constexpr char Application_zimbleDir[] = "Application.zimbleDir";
inline constexpr char Application_audioDir[] = "Application.audioDir";
inline constexpr char Application_midiDir[] = "Application.midiDir";
inline constexpr char Application_pvocDir[] = "Application.pvocDir";
inline constexpr char Application_mediaDir[] = "Application.mediaDir";
inline constexpr char Application_zmsdDir[] = "Application.zmsdDir";
inline constexpr char Application_vstBanksDir[] = "Application.vstBanksDir";
inline constexpr char Application_clearMediapoolOnFileLoading[] =
    "Application.clearMediapoolOnFileLoading";
inline constexpr int Application_clearMediapoolOnFileLoadingDefault = 0;
inline constexpr char Application_floatOnparent[] = "Application.floatOnparent";
inline constexpr int Application_floatOnparentDefault = 1;
inline constexpr char Application_neverAskAboutChanges[] = "Application.neverAskAboutChanges";
inline constexpr int Application_neverAskAboutChangesDefault = 0;
inline constexpr char Application_refreshRate[] = "Application.refreshRate";
inline constexpr int Application_refreshRateDefault = 35;
inline constexpr char Application_restartAudioOnResume[] = "Application.restartAudioOnResume";
inline constexpr int Application_restartAudioOnResumeDefault = 0;
inline constexpr char Application_skinName[] = "Application.skinName";
inline constexpr char Application_skinNameDefault[] = "default";
inline constexpr char Application_timerMethod[] = "Application.timerMethod";
inline constexpr int Application_timerMethodDefault = 0;
inline constexpr char Application_userLocale[] = "Application.userLocale";
inline constexpr int Application_userLocaleDefault = 0;

// AudioDevices
inline constexpr char AudioDevices_ASIOForceFirstGreater[] = "AudioDevices.ASIOForceFirstGreater";
inline constexpr int AudioDevices_ASIOForceFirstGreaterDefault = 0;
inline constexpr char AudioDevices_WASAPIExclusive[] = "AudioDevices.WASAPIExclusive";
inline constexpr int AudioDevices_WASAPIExclusiveDefault = 0;
inline constexpr char AudioDevices_disableASIO[] = "AudioDevices.disableASIO";
inline constexpr int AudioDevices_disableASIODefault = 0;
inline constexpr char AudioDevices_disableDirectSound[] = "AudioDevices.disableDirectSound";
inline constexpr int AudioDevices_disableDirectSoundDefault = 0;
inline constexpr char AudioDevices_disableMME[] = "AudioDevices.disableMME";
inline constexpr int AudioDevices_disableMMEDefault = 0;
inline constexpr char AudioDevices_disableWASAPI[] = "AudioDevices.disableWASAPI";
inline constexpr int AudioDevices_disableWASAPIDefault = 0;
inline constexpr char AudioDevices_userDuplexes[] = "AudioDevices.userDuplexes";

// AudioFilePlayer
inline constexpr char AudioFilePlayer_displaySRMismatchWarning[] =
    "AudioFilePlayer.displaySRMismatchWarning";
inline constexpr int AudioFilePlayer_displaySRMismatchWarningDefault = 1;

// Catalog
inline constexpr char Catalog_URL[] = "Catalog.URL";
inline constexpr char Catalog_URLDefault[] = "";
// A file of certificate authorities for the catalogue's transfers; empty: the system's.
inline constexpr char Catalog_CAFile[] = "Catalog.CAFile";

// DSP
inline constexpr char DSP_sampleRate[] = "DSP.sampleRate";
inline constexpr int DSP_sampleRateDefault = 44100;
inline constexpr char DSP_bufferSize[] = "DSP.bufferSize";
inline constexpr int DSP_bufferSizeDefault = 256;
inline constexpr char DSP_FFTSize[] = "DSP.FFTSize";
inline constexpr int DSP_FFTSizeDefault = 512;
inline constexpr char DSP_FFTOverlap[] = "DSP.FFTOverlap";
inline constexpr int DSP_FFTOverlapDefault = 2;
inline constexpr char DSP_FFTHigherPrecision[] = "DSP.FFTHigherPrecision";
inline constexpr int DSP_FFTHigherPrecisionDefault = 0;
inline constexpr char DSP_alwaysUseDeviceSampleRate[] = "DSP.alwaysUseDeviceSampleRate";
inline constexpr int DSP_alwaysUseDeviceSampleRateDefault = 0;
inline constexpr char DSP_useOldResetDSP[] = "DSP.useOldResetDSP";
inline constexpr int DSP_useOldResetDSPDefault = 0;
inline constexpr char DSP_bypassControlPanel[] = "DSP.bypassControlPanel";
inline constexpr int DSP_bypassControlPanelDefault = 0;
inline constexpr char DSP_enableConnectedIOOnly[] = "DSP.enableConnectedIOOnly";
inline constexpr int DSP_enableConnectedIOOnlyDefault = 0;
inline constexpr char DSP_ditherAudioOutput[] = "DSP.ditherAudioOutput";
inline constexpr int DSP_ditherAudioOutputDefault = 0;
inline constexpr char DSP_cpuOverloadWarning[] = "DSP.cpuOverloadWarning";
inline constexpr int DSP_cpuOverloadWarningDefault = 100;
inline constexpr char DSP_resamplerQuality[] = "DSP.resamplerQuality";
inline constexpr int DSP_resamplerQualityDefault = 4;

// DiskIO
inline constexpr char DiskIO_wavex[] = "DiskIO.wavex";
inline constexpr int DiskIO_wavexDefault = 1;

// GL
inline constexpr char GL_cableSteps[] = "GL.cableSteps";
inline constexpr int GL_cableStepsDefault = 30;

// MIDI
inline constexpr char MIDI_neverSubstituteDevice[] = "MIDI.neverSubstituteDevice";
inline constexpr int MIDI_neverSubstituteDeviceDefault = 0;
inline constexpr char MIDI_reduceJitter[] = "MIDI.reduceJitter";
inline constexpr int MIDI_reduceJitterDefault = 0;
inline constexpr char MIDI_roundMIDIFilesToNextBar[] = "MIDI.roundMIDIFilesToNextBar";
inline constexpr int MIDI_roundMIDIFilesToNextBarDefault = 0;

// MIDICCSources
inline constexpr char MIDICCSources_advancedCCTypes[] = "MIDICCSources.advancedCCTypes";
inline constexpr int MIDICCSources_advancedCCTypesDefault = 0;

// MainWindow
inline constexpr char MainWindow_maximized[] = "MainWindow.maximized";
inline constexpr int MainWindow_maximizedDefault = 0;
inline constexpr char MainWindow_onlyShowFilename[] = "MainWindow.onlyShowFilename";
inline constexpr int MainWindow_onlyShowFilenameDefault = 0;
inline constexpr char MainWindow_ghostMode[] = "MainWindow.ghostMode";
inline constexpr int MainWindow_ghostModeDefault = 0;
inline constexpr char MainWindow_ghostModeAlpha[] = "MainWindow.ghostModeAlpha";
inline constexpr int MainWindow_ghostModeAlphaDefault = 85;

// OSC
inline constexpr char OSC_server[] = "OSC.server";
inline constexpr int OSC_serverDefault = 0;
inline constexpr char OSC_serverPort[] = "OSC.serverPort";
inline constexpr int OSC_serverPortDefault = 3210;
inline constexpr char OSC_normalizeParameterValuesIn[] = "OSC.normalizeParameterValuesIn";
inline constexpr int OSC_normalizeParameterValuesInDefault = 0;
inline constexpr char OSC_client[] = "OSC.client";
inline constexpr int OSC_clientDefault = 0;
inline constexpr char OSC_servers[] = "OSC.servers";
inline constexpr char OSC_normalizeParameterValuesOut[] = "OSC.normalizeParameterValuesOut";
inline constexpr int OSC_normalizeParameterValuesOutDefault = 0;
inline constexpr char OSC_alternateTimestamps[] = "OSC.alternateTimestamps";
inline constexpr int OSC_alternateTimestampsDefault = 0;
inline constexpr char OSC_updateOnLoad[] = "OSC.updateOnLoad";
inline constexpr int OSC_updateOnLoadDefault = 0;

// Palette
inline constexpr char Palette_shown[] = "Palette.shown";
inline constexpr int Palette_shownDefault = 1;

// Parameter
inline constexpr char Parameter_presetUsesIntegerScaling[] = "Parameter.presetUsesIntegerScaling";
inline constexpr int Parameter_presetUsesIntegerScalingDefault = 0;
inline constexpr char Parameter_useMutateOverRange[] = "Parameter.useMutateOverRange";
inline constexpr int Parameter_useMutateOverRangeDefault = 1;
inline constexpr char Parameter_useRoundBehavior[] = "Parameter.useRoundBehavior";
inline constexpr int Parameter_useRoundBehaviorDefault = 1;

// Patchbay
inline constexpr char Patchbay_fontSize[] = "Patchbay.fontSize";
inline constexpr int Patchbay_fontSizeDefault = 12;
inline constexpr char Patchbay_italicSize[] = "Patchbay.italicSize";
inline constexpr int Patchbay_italicSizeDefault = 12;
inline constexpr char Patchbay_hudSize[] = "Patchbay.hudSize";
inline constexpr int Patchbay_hudSizeDefault = 12;

// ReWireDevice
inline constexpr char ReWireDevice_ReWireChannels[] = "ReWireDevice.ReWireChannels";
inline constexpr int ReWireDevice_ReWireChannelsDefault = 16;
inline constexpr char ReWireDevice_ReWireMIDIPorts[] = "ReWireDevice.ReWireMIDIPorts";
inline constexpr int ReWireDevice_ReWireMIDIPortsDefault = 1;

// ReWireMixer
inline constexpr char ReWireMixer_enabled[] = "ReWireMixer.enabled";
inline constexpr int ReWireMixer_enabledDefault = 0;

// StepSequencer
inline constexpr char StepSequencer_showCursor[] = "StepSequencer.showCursor";
inline constexpr int StepSequencer_showCursorDefault = 1;

// UI
inline constexpr char UI_appearanceName[] = "UI.appearanceName";
inline constexpr char UI_appearanceNameDefault[] = "Default";
inline constexpr char UI_hostedPluginWindowManualResize[] = "UI.hostedPluginWindowManualResize";
inline constexpr int UI_hostedPluginWindowManualResizeDefault = 0;
inline constexpr char UI_mouseWheelAsZoom[] = "UI.mouseWheelAsZoom";
inline constexpr int UI_mouseWheelAsZoomDefault = 1;
inline constexpr char UI_showProgressDialogs[] = "UI.showProgressDialogs";
inline constexpr int UI_showProgressDialogsDefault = 1;

// VST
inline constexpr char VST_alwaysScan[] = "VST.alwaysScan";
inline constexpr int VST_alwaysScanDefault = 2;
inline constexpr char VST_debug[] = "VST.debug";
inline constexpr int VST_debugDefault = 2;
inline constexpr char VST_path_x64[] = "VST.path_x64";
inline constexpr char VST_path[] = "VST.path";
inline constexpr char VST_sortCompanyNames[] = "VST.sortCompanyNames";
inline constexpr int VST_sortCompanyNamesDefault = 1;
inline constexpr char VST_sortInternalNames[] = "VST.sortInternalNames";
inline constexpr int VST_sortInternalNamesDefault = 1;

// VST3 and CLAP: the plug-in folders ("|" between folders); empty: the formats' usual folders
inline constexpr char VST3_path[] = "VST3.path";
inline constexpr char CLAP_path[] = "CLAP.path";

// Values without a group
inline constexpr char customColors[] = "customColors";
inline constexpr char knobLabelAtBottom[] = "knobLabelAtBottom";
inline constexpr int knobLabelAtBottomDefault = 0;

// Range that "Application.refreshRate" (Hz) is clamped to.
inline constexpr int Application_refreshRateMin = 10;
inline constexpr int Application_refreshRateMax = 60;
// Range of "DSP.resamplerQuality"; a negative value is corrected to the minimum.
inline constexpr int DSP_resamplerQualityMin = 0;
inline constexpr int DSP_resamplerQualityMax = 10;

// ---- values whose names are composed at run time ------------------------------

// Separator of the parts of a composed name.
inline constexpr char keySeparator[] = ".";

// The parts joined with keySeparator: composeKey({ReWireDevices, name, AudioChannels}).
std::string composeKey(std::initializer_list<std::string_view> parts);

// Recent-file list: texts "file1", "file2", ... (readRegistryStringList).
inline constexpr char recentFilesBaseName[] = "file";

// Top-level window geometry: window name, ".", then one of these; -1 when unknown.
inline constexpr char windowX[] = "x";
inline constexpr char windowY[] = "y";
inline constexpr char windowW[] = "w";
inline constexpr char windowH[] = "h";
inline constexpr int windowGeometryDefault = -1;

// "MIDICCSources", ".", MIDI device name, ".", "DefaultCCType": CC type learned from
// that device (0 absolute 7 bit, 1 relative 2nd complement, 2 relative binary offset,
// 3 relative MSB, 4 absolute 14 bit).
inline constexpr char MIDICCSources[] = "MIDICCSources";
inline constexpr char DefaultCCType[] = "DefaultCCType";
inline constexpr int DefaultCCTypeDefault = 0;

// "ReWireDevices", ".", device name, ".", one of these. AudioChannels defaults to
// the device's channel count; a value below 1 or above it is replaced by it.
inline constexpr char ReWireDevices[] = "ReWireDevices";
inline constexpr char AudioChannels[] = "AudioChannels";
inline constexpr char MIDIChannels[] = "MIDIChannels";
inline constexpr int MIDIChannelsDefault = 2;
inline constexpr char AutoLaunch[] = "AutoLaunch";
inline constexpr int AutoLaunchDefault = 1;

// Plug-in vendor, ".", product name, then this: 1 keeps that VST2 plug-in in
// single-precision processing.
inline constexpr char disableVSTDoublePrecisionSuffix[] = ".disablevstdoubleprecision";
inline constexpr int disableVSTDoublePrecisionDefault = 0;

// ---- values read only by the ReWire device library -----------------------------
// With the older name each falls back to when the value is missing.

inline constexpr char ReWireDevice_ReWireStereoChannels[] = "ReWireDevice.ReWireStereoChannels";
inline constexpr char ReWireStereoChannels[] = "ReWireStereoChannels";
inline constexpr char ReWireMIDIPorts[] = "ReWireMIDIPorts";
inline constexpr char ReWireDevice_AlwaysUseAdapter[] = "ReWireDevice.AlwaysUseAdapter";
inline constexpr char ReWireDevice_ForceBufferSize[] = "ReWireDevice.ForceBufferSize";
inline constexpr char ReWireDevice_ForceACGM[] = "ReWireDevice.ForceACGM";
inline constexpr char ReWireDevice_PTFix[] = "ReWireDevice.PTFix";
inline constexpr char Application_baseDir[] = "Application.baseDir";

// ---- override file ---------------------------------------------------------------
// "key=value" lines of the ".ini" file beside the executable, read at start-up;
// the integer ones replace the settings read before them.

inline constexpr char iniSampleRate[] = "SampleRate";            // replaces DSP.sampleRate
inline constexpr char iniBufferSize[] = "BufferSize";            // replaces DSP.bufferSize
inline constexpr char iniFFTSize[] = "FFTSize";                  // replaces DSP.FFTSize
inline constexpr char iniFFTOverlap[] = "FFTOverlap";            // replaces DSP.FFTOverlap
inline constexpr char iniOSCServerPort[] = "OSCServerPort";      // replaces OSC.serverPort
inline constexpr char iniDefaultLayout[] = "DefaultLayout";      // text: default board file
inline constexpr char iniMainWindowTitle[] = "MainWindowTitle";  // text: main window title

// Replaces the override table with the file's "key=value" lines (blanks around
// key and value dropped; empty lines, lines starting with ";" or "#" and "[section]"
// lines ignored; a later line wins). A missing file gives no overrides and false;
// a line without "=" is skipped with an error line. Keys compare without regard to
// ASCII letter case.
bool loadIniOverrides(const std::string& path);
void clearIniOverrides();

// When key is overridden: stores its text as a signed decimal integer (0 when it is
// not one) and returns true; otherwise leaves value unchanged and returns false.
bool getIniOverrideInt(const std::string& key, int& value);
// When key is overridden: assigns its text and returns true; otherwise leaves value
// unchanged and returns false.
bool getIniOverrideText(const std::string& key, std::string& value);

}  // namespace korvane
