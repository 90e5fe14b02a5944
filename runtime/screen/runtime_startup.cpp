// RuntimeStartup's ordered steps, the default-font search and the mouse mode.
// Objects of the layers above the frame are made through startupHooks; the
// screen's own slots of the hook index are filled here, in FillScreenHooks.
#include "runtime/screen/runtime_startup.h"

#include <GL/gl.h>

#include <cstdio>
#include <string>

#include "runtime/files/declared_functions.h"
#include "runtime/files/error_log.h"
#include "runtime/files/external_programs.h"
#include "runtime/files/file_channels.h"
#include "runtime/files/media_archive.h"
#include "runtime/files/platform_info.h"
#include "runtime/files/runtime_clock.h"
#include "runtime/platform/audio.h"
#include "runtime/platform/cp1252_utf8.h"
#include "runtime/platform/gl_functions.h"
#include "runtime/platform/message_box.h"
#include "runtime/values/startup_texts.h"
#include "runtime/platform/paths.h"
#include "runtime/platform/quit_signals.h"
#include "runtime/platform/window.h"
#include "runtime/screen/frame_input.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/values/call_by_name.h"
#include "runtime/values/end_program.h"
#include "runtime/values/error_state.h"
#include "runtime/values/isaac_random.h"
#include "runtime/values/number_convert.h"
#include "runtime/values/project_settings.h"

int32_t CurrentFont = 0;

namespace {

const char* const kDefaultFontNames[] = {"Media/smalfont.png", "Media/smalfont.bmp", "smalfont.png",
                                         "smalfont.bmp"};

void ReleaseScreenObject() {
  delete ScreenObject;
  ScreenObject = nullptr;
}

void DestroyMainWindow() { platform::DestroyWindow(MainWindowHandle); }

// What other programs and platform queries need of the screen.
bool HaveScreen() { return ScreenObject != nullptr; }
bool ScreenIsFullscreen() { return ScreenObject && ScreenObject->display.fullscreen; }
void ScreenToWindowedMode() {
  if (ScreenObject) ScreenObject->ApplyWindowMode();
}
void ScreenBackToFullscreen() {
  if (ScreenObject) ScreenObject->RecreateScreen();
}
void ActivateMainWindow() {
  platform::ShowWindow(MainWindowHandle);
  platform::RaiseWindow(MainWindowHandle);
}
bool GlFunctionAvailable(const char* name) { return ScreenObject && platform::GlFunctionExported(name); }

void RaiseWindowNextFrame() { bringToFrontRequest = 1; }

void SetClockStamps() {
  double now = ElapsedMs();
  RuntimeClock.frameStampNow = now;
  RuntimeClock.frameStampPrev = now;
  RuntimeClock.startStampMs = now;
}

// The program cannot run without its window: the user is told why, and the
// program ends, as a failed start, before anything uses the missing objects.
void EndWithoutWindow(const char* title) {
  std::string reason = platform::LastWindowError();
  AppendErrorLog(("can't open the program window: " + reason + "\n").c_str());
  std::string text = "The program window cannot be opened.\n" + reason;
  platform::ShowMessageBox(title && *title ? title : "Tarvesh", text.c_str(), platform::MessageBoxIcon::kError);
  EndProgramFailed();
}

// The display went away under the running program, or another program
// destroyed its window: nothing can be shown any more. The log and the
// terminal say why, and the program ends as after any fatal error, through the
// end path: the network thread, sound and video are stopped and the runtime
// released before the exit handlers run, the window system's share of it left
// alone by the platform layer. The exit code says it failed, unless a quit
// signal came first: Ctrl+C in a terminal reaches the X server started for the
// program (xvfb-run) too, and the program then ends as asked. An end already
// under way (a quit, the game's own end) that runs into the loss, or one that
// reaches it again, ends as it began.
int EndWithoutDisplay(const std::string& reason) {
  static bool told = false;  // the loss is logged once, the end it began not told again
  const bool first = !told;
  told = true;
  if (endProgramRunning) {
    if (first) AppendErrorLog(("during the end: " + reason + "\n").c_str());
    return RunningEndExitCode();
  }
  if (platform::QuitSignalArrived()) {
    AppendErrorLog(("after a quit signal: " + reason + "\n").c_str());
    SetErrorCode(0);
    EndProgram();
    return RunningEndExitCode();  // reached only when the end records its exit instead
  }
  AppendErrorLog((reason + "\n").c_str());
  std::string line =
      platform::Cp1252ToUtf8(WindowTitleString().c_str()) + ": " + reason + " (error log: " + ErrorLogPath() + ")\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  EndProgramFailed();
  return RunningEndExitCode();
}

}  // namespace

void ShowErrorBox(const char* text) {
  platform::ShowMessageBox(WindowTitleString().c_str(), text, platform::MessageBoxIcon::kError);
}

void FillScreenHooks() {
  breakpointHooks.raiseWindowNextFrame = RaiseWindowNextFrame;
  endProgramHooks.appendLog = AppendErrorLog;
  endProgramHooks.releaseRuntime = ReleaseRuntime;
  screenModeHooks.hasScreen = HaveScreen;
  screenModeHooks.isFullscreen = ScreenIsFullscreen;
  screenModeHooks.applyWindowedMode = ScreenToWindowedMode;
  screenModeHooks.recreateFullscreen = ScreenBackToFullscreen;
  screenModeHooks.activateMainWindow = ActivateMainWindow;
  platformInfoHooks.glFunctionAvailable = GlFunctionAvailable;
  // the teardown steps this layer and the layers below it own
  upperLayerHooks.releaseScreen = ReleaseScreenObject;
  upperLayerHooks.destroyMainWindow = DestroyMainWindow;
  upperLayerHooks.closeAllFileChannels = CloseAllFileChannels;
  upperLayerHooks.releaseMediaArchives = ReleaseMediaArchives;
  platform::SetMessageLogSink(AppendErrorLog, ErrorLogPath());
  platform::SetDisplayLostHandler(EndWithoutDisplay);
}

bool FindDefaultFontFile(char* resolvedName) {
  for (const char* name : kDefaultFontNames)
    if (ResolveMediaFile(MainMediaArchive, name, resolvedName, true)) return true;
  return false;
}

void ApplyMouseMode(InputState* input, bool systemCursor) {
  if (input && startupHooks.applyMouseDevice) startupHooks.applyMouseDevice(input, systemCursor);
  platform::ShowSystemCursor(systemCursor);
}

int RuntimeStartup(int showState, const char* title) {
  const StartupHooks& hooks = startupHooks;
  ResetErrorLog();
  FillScreenHooks();
  autoPauseFlag = 1;
  AppendErrorLog("timer\n");
  InitTimer();

  AppendErrorLog("prsm\n");
  ScreenObject = new OpenGLPrismel();
  AppendErrorLog("prsm init\n");
  OpenGLPrismel& screen = *ScreenObject;
  if (!screen.CreateGLWindow(ProjectSettings.screenWidth, ProjectSettings.screenHeight, 0,
                             ProjectSettings.framesPerSecond, ProjectSettings.multisampleSamples)) {
    EndWithoutWindow(title);
    return 0;
  }
  MainWindowHandle = screen.display.window;
  platform::SetWindowTitle(MainWindowHandle, title ? title : "");
  AppendErrorLog("Cptn\n");
  MainWindowTitle = title ? title : "";
  SeedIsaac(static_cast<uint32_t>(TruncToInt(ElapsedSinceStartMs())));

  AppendErrorLog("Network\n");
  if (hooks.createNetSession) hooks.createNetSession();
  if (hooks.createEngine) hooks.createEngine(ScreenObject);
  AppendErrorLog("Input\n");
  if (hooks.createInput) hooks.createInput();

  AppendErrorLog("Window mode\n");
  if (ProjectSettings.fullscreen == 0)
    screen.ApplyWindowMode();
  else
    screen.RecreateScreen();
  MainWindowHandle = screen.display.window;

  AppendErrorLog("Create DXin\n");
  if (InputObject && hooks.initInput)
    hooks.initInput(InputObject, MainWindowHandle, ProjectSettings.exclusiveInput != 0);
  AppendErrorLog("reptr\n");
  CurrentFont = 0;
  if (InputObject && hooks.setInputWindow) hooks.setInputWindow(InputObject, screen.display.window);

  AppendErrorLog("getexe\n");
  std::string programDir = platform::ExecutableDir();
  AppendErrorLog("cd\n");
  platform::SetCurrentDir(programDir);
  AppendErrorLog(("exepath=curdir= " + programDir + "\n").c_str());
  CreateMediaArchives();
  RtString programPath = platform::NormalizeSeparators(platform::ExecutablePath()).c_str();
  SetMediaArchivePaths(programPath, programPath);
  SetClockStamps();

  // frames start black, with no background picture
  screen.FreeBackgroundSlot(0);
  screen.display.clearOnSwap = 1;
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // shown at once: the start-up need not wait out the frame slot of the
  // window's first swap
  screen.display.nextFrameTime = ElapsedMs();
  screen.SwapFrame(nullptr);
  screen.ResetRenderState();
  screen.LoadDefaultFont(0);
  char fontFile[kMediaNameCapacity];
  // a font file that cannot be read leaves font 0 with the built-in font, as the
  // load-font command does
  if (FindDefaultFontFile(fontFile) && !screen.LoadFont(0, fontFile)) {
    SetErrorCode(kErrorNoSuchFile);
    screen.LoadDefaultFont(0);
  }
  CurrentFont = 0;
  pausedFlag = 0;
  // no cursor of the program's own until the mouse mode chooses one
  platform::ShowSystemCursor(false);
  SetClockStamps();
  if (showState == kShowHidden) {
    screen.LeaveFullscreen();
    platform::HideWindow(MainWindowHandle);
  }
  ApplyMouseMode(InputObject, ProjectSettings.exclusiveInput == 0);
  PreloadDeclaredLibraries();
  if (hooks.createSound) hooks.createSound();
  if (SoundDeviceObject && hooks.initSound) {
    hooks.initSound(SoundDeviceObject, MainWindowHandle, screen.display.window);
    // a machine without a sound card runs silently; the log says so once
    if (!platform::AudioOutputOpen())
      AppendErrorLog(("sound is off: " + platform::LastAudioError() + "\n").c_str());
  }
  AppendErrorLog("Init Finalized\n");
  return 0;
}
