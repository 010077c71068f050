import { Suspense, useCallback, useEffect, useRef, useState } from "react";
import type { ScreenProps } from "../screen_props";
import { EditorViewScreen, ProjectsViewScreen } from "./lazy_views";
import { currentWindow, emit, invoke, isInsideShell, listenWhile } from "../../shell/bridge";
import type { OverlaySource } from "../../startup/page_query";
import { perfUi } from "../../startup/perf_ui";
import { useUiStrings } from "../../i18n/UiStrings";
import { showFeedback } from "../../ui/feedback";
import { errorText } from "../../ui/error_text";
import { userErrorText } from "../../ui/user_error";
import { stopRecordingFlow } from "../../recording/stop_recording_flow";
import { RecordingToolbar } from "../toolbar/RecordingToolbar";
import { StartCue } from "./start_cue";
import { PermissionGate } from "./PermissionGate";
import { startRecordingFlow, type StartChoice } from "./start_flow";
import { WindowListPicker } from "../pickers/WindowListPicker";
import { desktopDialogWindow, windowChoiceOf, type WindowChoice } from "../pickers/desktop_dialog_window";
import type { ProjectSummary, WindowInfo } from "../../shell/commands";
import { warmUpVideoDecoder } from "./decoder_warmup";
import { checkForUpdateInBackground, recoveryProject, useProjectList } from "./use_projects";
import { useStoredSetting } from "../../settings/stored_setting";
import { uiSettings } from "../../settings/ui_settings";
import { applyRecordingStatus, tickRecordingTimer, type RecordingState } from "./main_state";

export const STATUS_POLL_MS = 500;
export const CAMERA_MIC_DELAY_MS = 500;

const INITIAL: RecordingState = {
  view: "toolbar",
  isRecording: false,
  isPaused: false,
  isStopping: false,
  recordingSeconds: 0,
  recordingPath: "",
};

const logged = (what: string) => (error: unknown) => console.error(what, error);

// The main window: the toolbar, the library and the editor views, and the recording's status, pause, stop and
// finalisation. A recording is started from the selection overlays (OverlayScreen).
export default function MainScreen(_: ScreenProps) {
  return (
    <PermissionGate>
      <MainApp />
    </PermissionGate>
  );
}

function MainApp() {
  const { t } = useUiStrings();
  const [state, setState] = useState(INITIAL);
  const [isProcessing, setProcessing] = useState(false);
  const [sourceType, setSourceType] = useState<OverlaySource>("display");
  const [cameraEnabled, setCamera] = useState(false);
  const [micEnabled, setMic] = useState(false);
  // Whether the microphone is on because the camera switched it on: only then does it go off with the camera
  // (the camera window closes after every recording, and a microphone the user chose stays on).
  const micByCamera = useRef(false);
  const chooseMic = (on: boolean) => {
    micByCamera.current = false;
    setMic(on);
  };
  const micOffWithCamera = () => {
    if (micByCamera.current) setMic(false);
    micByCamera.current = false;
  };
  const [audioEnabled, setAudio] = useState(false);
  const stateRef = useRef(state);
  stateRef.current = state;
  const cameraRef = useRef(cameraEnabled);
  cameraRef.current = cameraEnabled;
  const sourceRef = useRef(sourceType);
  sourceRef.current = sourceType;
  const cue = useRef(new StartCue());
  const settings = useStoredSetting(uiSettings);
  const [windows, setWindows] = useState<WindowInfo[]>([]);
  const [selectedWindow, setSelectedWindow] = useState<WindowInfo | null>(null);
  const [windowsLoading, setWindowsLoading] = useState(false);
  // How the take's window is chosen: from the list, in the desktop's own dialog (a Wayland desktop's screen-cast
  // portal), or not at all (a portal that shares no windows).
  const [windowChoice, setWindowChoice] = useState<WindowChoice>("list");
  const [isStarting, setStarting] = useState(false);
  const startingRef = useRef(false);
  // What the camera window last reported; the start waits on it.
  const camera = useRef<{ ready: boolean; error: string | null }>({ ready: false, error: null });
  const update = (change: (s: RecordingState) => RecordingState) => setState((s) => change(s));
  const [projectDuration, setProjectDuration] = useState(0);
  const list = useProjectList((error) => t("projects.loadError", { error }));
  const reloadProjects = list.reload;

  // A library action's failure in the user's words; its English text goes to the log.
  const libraryFailed = useCallback(
    (error: unknown) => {
      console.error("Library action failed:", errorText(error));
      showFeedback(userErrorText(error, t));
    },
    [t],
  );

  const openProject = useCallback(
    async (project: ProjectSummary) => {
      if (!project.can_open) {
        await invoke("open_folder", { path: project.path }).catch(libraryFailed);
        return;
      }
      setProjectDuration(project.duration_seconds);
      update((s) => ({ ...s, recordingPath: project.path, view: "editor" }));
      await invoke("set_project_open_state", { projectPath: project.path, isOpen: true }).catch(logged("Failed to mark the project open:"));
      await new Promise((done) => requestAnimationFrame(() => done(null)));
      await invoke("set_editor_mode").catch(logged("Failed to open the editor:"));
    },
    [libraryFailed],
  );

  // Start-up, once per page: the decoder warm-up, the update check, the project left open last time, the list.
  const started = useRef(false);
  useEffect(() => {
    if (!isInsideShell() || started.current) return;
    started.current = true;
    warmUpVideoDecoder();
    void checkForUpdateInBackground();
    void (async () => {
      const recovered = await recoveryProject();
      if (recovered) await openProject(recovered).catch(logged("Failed to recover the last open project:"));
      await reloadProjects();
    })();
  }, [openProject, reloadProjects]);

  // Status poll every 500 ms and whenever the page becomes visible; the timer runs on between polls.
  useEffect(() => {
    if (!isInsideShell()) return;
    const poll = () => invoke("get_recording_status").then((status) => update((s) => applyRecordingStatus(s, status)), logged("Failed to sync status"));
    void poll();
    const polling = setInterval(poll, STATUS_POLL_MS);
    const ticking = setInterval(() => update(tickRecordingTimer), 1000);
    const onVisible = () => document.visibilityState === "visible" && void poll();
    document.addEventListener("visibilitychange", onVisible);
    return () => {
      clearInterval(polling);
      clearInterval(ticking);
      document.removeEventListener("visibilitychange", onVisible);
    };
  }, []);

  useEffect(() => {
    if (!isInsideShell()) return;
    const undo = [
      listenWhile("recording-started", (event) => {
        perfUi("recording-started", {});
        startingRef.current = false;
        setStarting(false);
        update((s) => ({ ...s, isRecording: true, isPaused: false, recordingSeconds: 0, recordingPath: event.payload || s.recordingPath, view: "toolbar" }));
        if (cameraRef.current && event.payload) {
          emit("camera-start-recording", { outputDir: event.payload, captureTarget: sourceRef.current }).catch(logged("Failed to start camera recording:"));
        }
      }),
      listenWhile("recording-pause-changed", (event) => update((s) => ({ ...s, isPaused: event.payload }))),
      listenWhile("recording-finalizing", () => {
        perfUi("recording-finalizing", {});
        setProcessing(true);
        update((s) => ({ ...s, isStopping: true, view: "editor" }));
        invoke("set_editor_mode").catch(logged("Failed to show recording finalization:"));
      }),
      listenWhile("recording-finalized", (event) => {
        perfUi("recording-finalized", {});
        setProcessing(false);
        update((s) => ({ ...s, recordingPath: event.payload, isRecording: false, isStopping: false, isPaused: false, view: "editor" }));
        void reloadProjects();
        invoke("set_editor_mode")
          .catch(logged("Failed to enter editor after recording finalized:"))
          .finally(() => perfUi("editor-window-request-completed", {}));
      }),
      listenWhile("recording-finalization-failed", () => {
        setProcessing(false);
        update((s) => ({ ...s, isRecording: false, isStopping: false, view: "toolbar" }));
        invoke("set_toolbar_mode").catch(logged("Failed to restore toolbar after finalization failure:"));
      }),
      listenWhile("selection-cancelled", () => {
        cue.current.close();
        console.log("Selection cancelled event received! Resetting view to toolbar...");
        update((s) => ({ ...s, view: "toolbar" }));
      }),
      listenWhile("camera-closed", () => {
        camera.current = { ready: false, error: null };
        setCamera(false);
        micOffWithCamera();
      }),
      listenWhile("camera-recorder-ready", () => (camera.current = { ready: true, error: null })),
      listenWhile("camera-recorder-not-ready", () => (camera.current = { ...camera.current, ready: false })),
      listenWhile("camera-recorder-error", (event) => (camera.current = { ready: false, error: event.payload.message })),
    ];
    return () => undo.forEach((stop) => stop());
  }, [reloadProjects]);

  useEffect(() => {
    if (state.view === "editor") perfUi("editor-view-committed", { path: state.recordingPath, visibility: document.visibilityState });
  }, [state.view, state.recordingPath]);

  const refreshWindows = useCallback(async () => {
    setWindowsLoading(true);
    try {
      // Without an answer the program's own list is the way to choose.
      const choice = windowChoiceOf(await invoke("get_window_choice").catch(() => "list"));
      setWindowChoice(choice);
      if (choice !== "list") {
        setWindows([]);
        setSelectedWindow(choice === "desktop_dialog" ? desktopDialogWindow : null);
        return;
      }
      const listed = await invoke("get_capture_windows");
      setWindows(listed);
      setSelectedWindow((kept) => listed.find((w) => w.id === kept?.id) ?? listed[0] ?? null);
    } catch (error) {
      console.error("Failed to load windows:", error);
      showFeedback(t("feedback.windowList", { error: errorText(error) }));
      update((s) => ({ ...s, view: "toolbar" }));
    } finally {
      setWindowsLoading(false);
    }
  }, [t]);

  const pickSource = useCallback(
    async (source: OverlaySource) => {
      if (stateRef.current.isRecording) return;
      setSourceType(source);
      cue.current.prime();
      const failure = { display: "Failed to enter multi-screen mode:", area: "Failed to enter area selection mode:", window: "Failed to enter window selection mode:" }[source];
      try {
        await invoke("enter_multiscreen_selection_mode", { micEnabled, audioEnabled, source });
        update((s) => ({ ...s, view: source === "window" ? "app-picker" : "picker" }));
        if (source === "window") void refreshWindows();
      } catch (error) {
        cue.current.close();
        console.error(failure, error);
      }
    },
    [micEnabled, audioEnabled, refreshWindows],
  );

  const start = async (choice: StartChoice) => {
    if (startingRef.current) return;
    startingRef.current = true;
    setStarting(true);
    const accepted = await startRecordingFlow(
      {
        sourceType,
        displays: [],
        selectedDisplay: null,
        selectedWindow,
        micEnabled,
        audioEnabled,
        uiSettings: settings,
        cameraEnabled,
        camera: () => camera.current,
      },
      choice,
      {
        playStartCue: () => cue.current.play(),
        closePrimedAudio: () => cue.current.close(),
        showFeedback,
        startFailedText: (error) => t("feedback.start", { error }),
      },
    );
    // An accepted start stays under way until `recording-started`.
    if (!accepted) {
      startingRef.current = false;
      setStarting(false);
    }
  };

  const toggleCamera = (on: boolean) => {
    camera.current = { ready: false, error: null };
    setCamera(on);
    if (on) {
      invoke("open_camera_window").then(
        () =>
          setTimeout(() => {
            setMic((was) => {
              if (!was) micByCamera.current = true;
              return true;
            });
          }, CAMERA_MIC_DELAY_MS),
        (error) => {
          console.error("Failed to open camera window:", error);
          setCamera(false);
        },
      );
    } else {
      micOffWithCamera();
      invoke("close_camera_window").catch(logged("Failed to close camera window:"));
    }
  };

  const togglePause = () => {
    const s = stateRef.current;
    if (!s.isRecording || s.isStopping) return;
    invoke(s.isPaused ? "resume_recording" : "pause_recording").then(
      (status) => update((x) => ({ ...x, isPaused: status.is_paused, recordingSeconds: Math.floor(status.elapsed_ms / 1000) })),
      (error) => {
        console.error("Failed to change pause state:", error);
        showFeedback(t(s.isPaused ? "feedback.resume" : "feedback.pause", { error: errorText(error) }));
      },
    );
  };

  const stop = async () => {
    if (stateRef.current.isStopping) return;
    update((s) => ({ ...s, isStopping: true }));
    setProcessing(true);
    await new Promise((done) => setTimeout(done, 10));
    // The editor opens from the finalisation events.
    await stopRecordingFlow({
      t,
      tell: showFeedback,
      stopped: () => invoke("close_recording_control_window").then(() => undefined, logged("Failed to close recording controls:")),
      failed: async () => {
        await invoke("close_recording_control_window").catch(() => null);
        await invoke("set_toolbar_mode")
          .then(() => currentWindow().show())
          .then(() => currentWindow().setFocus())
          .catch(logged("Failed to restore toolbar after stop failure:"));
        setProcessing(false);
        update((s) => ({ ...s, isStopping: false, view: "toolbar" }));
      },
    });
  };

  const backToToolbar = () => {
    const fromEditor = stateRef.current.view === "editor";
    invoke("set_toolbar_mode").catch(logged("Failed to restore toolbar:"));
    update((s) => ({ ...s, view: "toolbar", recordingPath: fromEditor ? "" : s.recordingPath, recordingSeconds: fromEditor ? 0 : s.recordingSeconds }));
    if (fromEditor) void reloadProjects();
  };

  const deleteProject = async (project: ProjectSummary) => {
    await invoke("delete_recording", { path: project.path });
    await reloadProjects();
  };

  const close = () => {
    const { view } = stateRef.current;
    if (view === "editor" || view === "projects") return backToToolbar();
    if (view === "picker" || view === "app-picker") {
      invoke("exit_multiscreen_selection_mode").catch(() => null);
      return update((s) => ({ ...s, view: "toolbar" }));
    }
    invoke("exit_app").catch((error) => {
      console.error("Failed to exit application:", error);
      void currentWindow()
        .close()
        .catch(() => null);
    });
  };

  if (state.view === "editor") {
    if (isProcessing) {
      return (
        <div data-screen="processing" className="studio-shell flex h-full w-full items-center justify-center text-white">
          {t("preview.processing")}
        </div>
      );
    }
    return (
      <Suspense fallback={null}>
        <EditorViewScreen
          projectPath={state.recordingPath}
          durationSeconds={projectDuration}
          isFinalizing={isProcessing}
          onClose={backToToolbar}
          onDeleted={backToToolbar}
          onStartMove={() => void currentWindow().startDragging().catch(logged("Failed to start move:"))}
        />
      </Suspense>
    );
  }
  if (state.view === "projects") {
    return (
      <Suspense fallback={null}>
        <ProjectsViewScreen
          projects={list.projects}
          isLoading={list.isLoading}
          loadError={list.loadError}
          onOpen={(project) => void openProject(project).catch(libraryFailed)}
          onReveal={(project) => void invoke("open_folder", { path: project.path }).catch(libraryFailed)}
          onDelete={deleteProject}
          onRefresh={() => void reloadProjects()}
          onClose={backToToolbar}
        />
      </Suspense>
    );
  }
  if (state.view === "app-picker") {
    return (
      <WindowListPicker
        windows={windows}
        choice={windowChoice}
        selected={selectedWindow}
        onSelect={setSelectedWindow}
        onStart={(w) => void start({ window: w })}
        onRefresh={() => void refreshWindows()}
        onCancel={() => {
          invoke("exit_multiscreen_selection_mode").catch(() => null);
          update((s) => ({ ...s, view: "toolbar" }));
        }}
        isStarting={isStarting}
        isLoading={windowsLoading}
      />
    );
  }
  return (
    <RecordingToolbar
      sourceType={sourceType}
      cameraEnabled={cameraEnabled}
      micEnabled={micEnabled}
      audioEnabled={audioEnabled}
      isRecording={state.isRecording}
      isPaused={state.isPaused}
      isStopping={state.isStopping}
      recordingSeconds={state.recordingSeconds}
      onSource={(source) => void pickSource(source)}
      onCamera={toggleCamera}
      onMic={chooseMic}
      onAudio={setAudio}
      onPause={togglePause}
      onStop={() => void stop()}
      onClose={close}
      onSettings={() => void invoke("open_settings_window").catch(logged("Failed to open settings:"))}
      onProjects={() => {
        void reloadProjects();
        update((s) => ({ ...s, view: "projects" }));
        invoke("set_project_library_mode").catch(logged("Failed to open projects:"));
      }}
      onDrag={() => void currentWindow().startDragging().catch(logged("Failed to start move:"))}
    />
  );
}
