// The recorded data these rules read, in the JSON form the program sends (snake_case keys): the program's own
// record types, generated from its declarations. Nanosecond stamps can exceed JavaScript's exact integers; the
// rules work on the numbers they receive.
export type {
  CameraPathSample,
  CursorType,
  FrameEvent,
  InputEvent,
  InputEventType,
  RecordingMetadata,
  ExportStudioRemovedSegment as RemovedSegment,
  ExportStudioSpeedSegment as SpeedSegment,
} from "../shell/commands";
