import { useEffect, useRef, useState } from "react";
import { invoke, toAssetUrl } from "../shell/bridge";

// A card's picture: asked of the program once, when the card first scrolls into view; the placeholder stays on
// any failure.
export function ProjectThumbnail({ projectPath, enabled }: { projectPath: string; enabled: boolean }) {
  const box = useRef<HTMLDivElement>(null);
  const [url, setUrl] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);

  useEffect(() => {
    if (!enabled || !box.current) return;
    let gone = false;
    let asked = false;
    const ask = () => {
      if (asked) return;
      asked = true;
      invoke("project_thumbnail", { projectPath }).then(
        (file) => !gone && setUrl(toAssetUrl(file)),
        () => undefined,
      );
    };
    if (typeof IntersectionObserver === "undefined") {
      ask();
      return () => void (gone = true);
    }
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((e) => e.isIntersecting)) {
        observer.disconnect();
        ask();
      }
    });
    observer.observe(box.current);
    return () => {
      gone = true;
      observer.disconnect();
    };
  }, [projectPath, enabled]);

  return (
    <div ref={box} className="relative flex aspect-video w-full items-center justify-center overflow-hidden rounded-lg bg-black/40">
      {url && !failed ? (
        <img data-thumbnail src={url} alt="" className="h-full w-full object-cover" onError={() => setFailed(true)} />
      ) : (
        <span data-placeholder className="text-2xl opacity-50">
          ▶
        </span>
      )}
    </div>
  );
}
