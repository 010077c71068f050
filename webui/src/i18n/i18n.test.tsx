import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { LANGUAGES, normaliseLocale } from "./languages";
import { translate } from "./lookup";
import { en } from "./tables/en";
import { UiStrings, setLocale, useUiStrings } from "./UiStrings";

const GROUPS: Record<string, string> = {
  common: "cancel close closeApplication refresh initializing startRecording confirm done retry delete remove",
  toolbar:
    "display window area camera noCamera noCameraDetected microphone microphoneOff defaultMicrophone noMic noMicDetected systemAudio systemAudioOff chooseMicrophone chooseSystemAudio stopRecording finalizing pauseRecording resumeRecording saving settings projects",
  recording: "lowStorage overloaded captureFailed inputAccessNeeded inputDevicesMissing",
  picker: "selectWindow windowCount oneWindow searchWindow loadingWindows noWindows desktopPicksWindow desktopSharesNoWindows noMatches noDisplays displayNumber selectArea moveOverWindow",
  feedback: "windowList start stop pause resume camera preview transcription delete",
  projects:
    "loadError search sort sortRecent sortName sortDuration noMatches rename name deleteConfirm title heading subtitle loading empty emptyHint open delete back recovered interrupted revealFiles recoveredTake damaged recover",
  editor:
    "motionBlur motionBlurHint motionBlurStrength regenerateConfirm background cursor camera transcript reset shortcuts shadow off clipLength removePiece zoomHint buffering fileMissing fileUnreadable noPicture noCursorData",
  preview: "project exportPresets processing export exporting deleteTitle deleteBody noRecording saved savingProject saveFailed cropRecording cropHint",
  presets: "title hint name save apply delete saveError",
  export:
    "dragHint dragError copyFile fileCopied fileCopyError complete filePath reveal copyPath revealError pathCopied pathCopyError settings settingsHint format fps quality standard high best gifHint gifType preparing rendering renderingGif exportingGif encoding saving cancelling cancel cancelled failed retry folder destination chooseFolder openingFolder cancelError",
  transcription: "title description model chooseModel changeModel generate regenerate generating noTranscript localOnly missingModel failed segmentCount language languageAuto",
  subtitles:
    "style styleDescription presetClean presetOutline presetBoxed font fontSans fontSerif weight weightMedium weightBold weightHeavy color maxLines advanced lineHeight letterSpacing maxWidth fontSize position editHint segmentText",
  settings:
    "usageReporting usageReportingHint usageReportingError recordingDirectory chooseDirectory recordingDirectoryHint openLogs hideIcons hideIconsHint title language languageDescription autoZoom autoZoomOn autoZoomOff cursor cursorOn cursorOff updates updateChecking updateDownloading updateVerifying updateInstalling updateReady updateLatest updateError updateCheckError updateDownloadError updateVerifyError updateInstallError updateAuto checking updateAction models modelsDescription modelReady modelRequired modelRecommended modelInstalled modelTurboDescription modelSmallDescription modelDeleting modelDelete modelDownload modelDeleteConfirm modelsLocalOnly modelBackgroundHint recordingShortcuts recordingShortcutsHint shortcutPauseResume shortcutStop shortcutChange shortcutPress close updatePackageManager",
  permissions: "welcome intro screen screenBody accessibility accessibilityBody hint ready allowed allow continue",
  titlebar: "closeProject minimize maximize undo redo deleteProject aspect source droppedFrames",
  transport: "back play pause forward enterCutMode exitCutMode speed volume",
  timeline: "visible analyzing failed off noEvents clearZooms deleteAllZooms removed clip trimStart trimEnd zoom auto manual click",
  player: "noRecording finalizing unavailable preparing leftButton zoomIn rightButton zoomOut",
  sidePanel: "label canvas cursor camera transcriptIcon",
  background: "wallpaper gradient color image pickRandom gradientNumber animate speed custom cover contain replaceImage chooseImage blur dim",
  layout: "title padding cornerRadius",
  layoutPresets:
    "title hint cleanDark cleanDarkHint softLight softLightHint gradientBlue gradientBlueHint gradientSunset gradientSunsetHint verticalShort verticalShortHint squareSocial squareSocialHint",
  cursorPanel: "hint noPointer show showHint size smoothing hideIdle hideIdleHint effects effectsHint clickEffect clickEffectHint clickSound clickSoundHint shortcuts shortcutsHint",
  cameraPanel: "title hint enable enableHint size horizontal vertical radius",
  exportDialog: "resolution chooseResolution",
  cameraWindow: "opening unavailable composedOnExport recording saving close cannotClose",
  errors: "folderMissing fileMissing fileDamaged outputInRecordings outputInTheWay outputPathInvalid outputFolderUnusable exportFailed openerFailed folderDialogFailed",
};
const ALL_KEYS = Object.entries(GROUPS).flatMap(([group, names]) => names.split(" ").map((name) => `${group}.${name}`));

const PLACEHOLDERS: Record<string, string> = {
  "projects.loadError": "{error}",
  "projects.deleteConfirm": "{name}",
  "presets.saveError": "{error}",
  "export.cancelError": "{error}",
  "feedback.windowList": "{error}",
  "feedback.start": "{error}",
  "feedback.stop": "{error}",
  "feedback.pause": "{error}",
  "feedback.resume": "{error}",
  "feedback.camera": "{error}",
  "feedback.preview": "{error}",
  "feedback.transcription": "{error}",
  "feedback.delete": "{error}",
  "picker.windowCount": "{count}",
  "transcription.segmentCount": "{count}",
  "picker.displayNumber": "{number}",
  "settings.modelDownload": "{size}",
  "subtitles.segmentText": "{time}",
  "titlebar.aspect": "{ratio}",
  "background.gradientNumber": "{number}",
  "editor.clipLength": "{length}",
  "editor.fileMissing": "{file}",
  "editor.fileUnreadable": "{file}",
  "titlebar.droppedFrames": "{share}",
};

function table(code: string): Record<string, string> {
  return LANGUAGES.find((language) => language.code === code)!.table as Record<string, string>;
}

describe("text tables", () => {
  it("English holds every key with a text, and nothing else", () => {
    expect(ALL_KEYS).toHaveLength(386);
    expect(Object.keys(en).sort()).toEqual([...ALL_KEYS].sort());
    for (const key of ALL_KEYS) expect(en[key as keyof typeof en], key).not.toBe("");
  });

  it.each(["zh-CN", "zh-TW", "ja", "ko", "es", "fr", "de", "pt-BR"])("%s holds every key with a text", (code) => {
    expect(Object.keys(table(code)).sort()).toEqual([...ALL_KEYS].sort());
    for (const key of ALL_KEYS) expect(table(code)[key], `${code} ${key}`).not.toBe("");
  });

  it("every table keeps the placeholders of each key it holds, and no text has a stray one", () => {
    for (const { code, table: texts } of LANGUAGES) {
      for (const [key, text] of Object.entries(texts)) {
        const found = (text ?? "").match(/\{[a-zA-Z]+\}/g) ?? [];
        expect(found, `${code} ${key}`).toEqual(PLACEHOLDERS[key] ? [PLACEHOLDERS[key]] : []);
      }
    }
  });

  it("carries the product's name and its rules in English and simplified Chinese", () => {
    expect(en["permissions.welcome"]).toBe("Welcome to Pennyvale");
    expect(en["permissions.continue"]).toBe("Continue to Pennyvale");
    expect(table("zh-CN")["permissions.welcome"]).toBe("欢迎使用 Pennyvale");
    expect(table("zh-CN")["permissions.continue"]).toBe("进入 Pennyvale");
    expect(table("zh-CN")["settings.recordingDirectoryHint"]).toBe("新录制将保存到所选位置的 Pennyvale Recordings 子文件夹。已有项目保留在原位置，仍可打开。需要至少 2 GB 可用空间。");
    expect(en["editor.shortcuts"]).toBe("Space: Play/Pause · ←/→: Seek 5s · ⌘/Ctrl Z: Undo · ⌘/Ctrl Shift Z: Redo · ⌘/Ctrl B: Split");
  });
});

describe("lookup", () => {
  it.each([
    ["a key of the locale's table", "ja", "common.cancel", undefined, "キャンセル"],
    ["a key missing from every table", "fr", "nowhere.atAll", undefined, "nowhere.atAll"],
    ["a placeholder with its parameter", "en", "picker.displayNumber", { number: 2 }, "Display 2"],
    ["a placeholder without parameters", "en", "picker.displayNumber", undefined, "Display {number}"],
    ["a parameter the text does not hold", "en", "common.cancel", { number: 2 }, "Cancel"],
    ["a repeated placeholder", "en", "nowhere.{x}.{x}", { x: "y" }, "nowhere.y.y"],
  ])("%s", (_, locale, key, params, expected) => {
    expect(translate(locale as never, key, params)).toBe(expected);
  });
});

describe("lookup of a text the locale's table lacks", () => {
  it.each([
    ["missing", undefined],
    ["empty", ""],
  ])("a %s text shows the English one", (_, text) => {
    const japanese = table("ja");
    const kept = japanese["export.cancel"];
    if (text === undefined) delete japanese["export.cancel"];
    else japanese["export.cancel"] = text;
    try {
      expect(translate("ja", "export.cancel")).toBe("Cancel export");
    } finally {
      japanese["export.cancel"] = kept!;
    }
  });
});

describe("locale guess", () => {
  it.each([
    ["zh_HK", "zh-TW"],
    ["zh-tw", "zh-TW"],
    ["zh-MO", "zh-TW"],
    ["zh-SG", "zh-CN"],
    ["zh", "zh-CN"],
    ["pt-PT", "pt-BR"],
    ["es-419", "es"],
    ["fr-CA", "fr"],
    ["de", "de"],
    ["ko_KR", "ko"],
    ["nl-NL", "en"],
    ["english", "en"],
    ["", "en"],
    [undefined, "en"],
  ])("%s gives %s", (tag, code) => {
    expect(normaliseLocale(tag)).toBe(code);
  });
});

function Probe() {
  const { t, locale } = useUiStrings();
  return (
    <span data-testid="probe">
      {locale}:{t("common.cancel")}
    </span>
  );
}

describe("provider", () => {
  afterEach(() => {
    cleanup();
    window.localStorage.clear();
  });

  it("outside a provider works on English", () => {
    render(<Probe />);
    expect(screen.getByTestId("probe").textContent).toBe("en:Cancel");
  });

  it("starts from the stored choice and follows this window's setter", () => {
    window.localStorage.setItem("vs_locale", "de");
    render(
      <UiStrings>
        <Probe />
      </UiStrings>,
    );
    expect(screen.getByTestId("probe").textContent).toBe("de:Abbrechen");
    act(() => setLocale("ko"));
    expect(screen.getByTestId("probe").textContent).toBe("ko:취소");
    expect(window.localStorage.getItem("vs_locale")).toBe("ko");
    expect(document.documentElement.lang).toBe("ko");
  });

  it("follows another window's choice through the storage event", () => {
    render(
      <UiStrings>
        <Probe />
      </UiStrings>,
    );
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: "vs_locale", newValue: "es-MX" }));
    });
    expect(screen.getByTestId("probe").textContent).toBe("es:Cancelar");
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: "vs_settings", newValue: "fr" }));
    });
    expect(screen.getByTestId("probe").textContent).toBe("es:Cancelar");
  });
});
