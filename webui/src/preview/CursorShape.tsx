// The arrow, hand and i-beam the export draws, filled black with a white outline, in a 40 px box.
const PATHS = [
  "M10 2 L10 30 L17 23.5 L21.5 34 L25.5 32.3 L21 22 L30.5 22 Z",
  "M11 3 C12.7 3 14 4.3 14 6 L14 17 L16 17 L16 14.5 C16 13 19.5 13 19.5 14.5 L19.5 17.5 L21 17.5 L21 15.5 C21 14 24.5 14 24.5 15.5 L24.5 18.5 L26 18.5 L26 17 C26 15.5 29.5 15.5 29.5 17 L29.5 27 C29.5 32 26.5 36 21 36 L17 36 C13.5 36 11.5 34 9.5 31 L5 24 C4 22.5 6.5 20.5 8 22 L8 6 C8 4.3 9.3 3 11 3 Z",
  "M15 9 L19 9 L20 10 L21 9 L25 9 L25 11 L21.5 11 L21.5 29 L25 29 L25 31 L21 31 L20 30 L19 31 L15 31 L15 29 L18.5 29 L18.5 11 L15 11 Z",
];

export function CursorShape({ shape }: { shape: number }) {
  return (
    <svg width="40" height="40" viewBox="0 0 40 40" aria-hidden="true">
      <path d={PATHS[shape] ?? PATHS[0]} fill="black" stroke="white" strokeWidth="1.6" strokeLinejoin="round" />
    </svg>
  );
}
