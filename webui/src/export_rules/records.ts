// The recorded data these rules read, in the JSON form the program sends (snake_case keys).
// Nanosecond stamps can exceed JavaScript's exact integers; the rules work on the numbers they receive.

export type CursorType = "arrow" | "hand" | "ibeam";

export type InputEventType =
  | "MouseMove"
  | "LeftClick"
  | "LeftRelease"
  | "RightClick"
  | "RightRelease"
  | { Scroll: { delta_x: number; delta_y: number } }
  | { KeyDown: { keycode: number } }
  | { KeyUp: { keycode: number } };

export interface InputEvent {
  timestamp_ns: number;
  mouse_x: number;
  mouse_y: number;
  event_type: InputEventType;
}

export interface FrameEvent {
  frame_index: number;
  mouse_x: number;
  mouse_y: number;
  cursor_type: CursorType;
}

export interface RecordingMetadata {
  start_time_ns: number;
  screen_width: number;
  screen_height: number;
  frame_rate: number;
  scale_factor: number;
  display_origin_x: number;
  display_origin_y: number;
  display_points_width: number;
  display_points_height: number;
  precise_duration?: number | null;
  first_frame_pts?: number | null;
  events: InputEvent[];
  frame_events: FrameEvent[];
}

export interface CameraPathSample {
  timestamp: number; // source seconds
  zoom: number;
  x: number;
  y: number;
}

export interface RemovedSegment {
  start: number;
  end: number;
}

export interface SpeedSegment {
  start: number;
  end: number;
  rate: number;
}
