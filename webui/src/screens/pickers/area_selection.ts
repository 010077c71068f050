// The rectangle the area picker draws, in the overlay page's CSS pixels from its top-left corner.
export const MINIMUM_AREA_SIDE = 128;

export interface Point {
  x: number;
  y: number;
}

export interface AreaRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

// A pointer position as the picker reads it: page coordinates, never below 0.
export function pagePoint(pageX: number, pageY: number): Point {
  return { x: Math.max(0, pageX), y: Math.max(0, pageY) };
}

export function rectBetween(a: Point, b: Point): AreaRect {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), width: Math.abs(a.x - b.x), height: Math.abs(a.y - b.y) };
}

export function isValidArea(rect: AreaRect | null): rect is AreaRect {
  return rect !== null && rect.width >= MINIMUM_AREA_SIDE && rect.height >= MINIMUM_AREA_SIDE;
}

// "640x480" (rounded sides, no blanks), and the hint shown while a side is too small.
export function areaSizeLabel(rect: AreaRect): string {
  return `${Math.round(rect.width)}x${Math.round(rect.height)}`;
}

export const AREA_TOO_SMALL_HINT = `(≥ ${MINIMUM_AREA_SIDE}px)`;

// The drag state of the picker: press anchors, moves follow until the release finishes the rectangle.
export interface AreaDrag {
  anchor: Point | null;
  current: Point | null;
  finished: AreaRect | null;
}

export const NO_DRAG: AreaDrag = { anchor: null, current: null, finished: null };

export function pressAt(point: Point): AreaDrag {
  return { anchor: point, current: point, finished: null };
}

export function moveTo(drag: AreaDrag, point: Point): AreaDrag {
  return drag.anchor && !drag.finished ? { ...drag, current: point } : drag;
}

export function releaseAt(drag: AreaDrag, point: Point): AreaDrag {
  return drag.anchor ? { anchor: null, current: null, finished: rectBetween(drag.anchor, point) } : drag;
}

// The rectangle shown: the finished one, else the live one.
export function shownArea(drag: AreaDrag): AreaRect | null {
  if (drag.finished) return drag.finished;
  return drag.anchor && drag.current ? rectBetween(drag.anchor, drag.current) : null;
}
