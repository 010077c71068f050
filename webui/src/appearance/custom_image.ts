// A picture the user chooses as the background, as a data: URL. One larger than 3840 × 2160 is scaled in the
// page to fit inside it (JPEG, or PNG when it has transparent parts) before it enters the document, which
// travels into the project file on every autosave and into presets.
export const MAX_IMAGE_WIDTH = 3840;
export const MAX_IMAGE_HEIGHT = 2160;

export function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === "string" ? resolve(reader.result) : reject(new Error("Unable to read the image")));
    reader.onerror = () => reject(reader.error ?? new Error("Unable to read the image"));
    reader.readAsDataURL(file);
  });
}

function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error("The file is not an image this page can show"));
    image.src = url;
  });
}

// The size inside the bounds with the picture's ratio; the same size when it fits already.
export function fittedSize(width: number, height: number): { width: number; height: number } {
  const scale = Math.min(1, MAX_IMAGE_WIDTH / width, MAX_IMAGE_HEIGHT / height);
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

function hasTransparency(context: CanvasRenderingContext2D, width: number, height: number): boolean {
  const pixels = context.getImageData(0, 0, width, height).data;
  for (let i = 3; i < pixels.length; i += 4) if (pixels[i]! < 255) return true;
  return false;
}

export async function customImageDataUrl(file: File): Promise<string> {
  const original = await readAsDataUrl(file);
  const image = await loadImage(original);
  const size = fittedSize(image.naturalWidth, image.naturalHeight);
  if (size.width === image.naturalWidth && size.height === image.naturalHeight) return original;
  const canvas = document.createElement("canvas");
  canvas.width = size.width;
  canvas.height = size.height;
  const context = canvas.getContext("2d");
  if (!context) throw new Error("Unable to scale the image");
  context.drawImage(image, 0, 0, size.width, size.height);
  const opaqueType = file.type === "image/jpeg";
  return !opaqueType && hasTransparency(context, size.width, size.height) ? canvas.toDataURL("image/png") : canvas.toDataURL("image/jpeg", 0.9);
}
