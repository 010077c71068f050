import { useEffect, useRef, type RefObject } from "react";
import { toAssetUrl } from "../shell/bridge";

export interface PreviewHandle {
  seek(seconds: number): void;
}

export interface PlainPreviewProps {
  projectPath: string;
  isPlaying: boolean;
  onPlayingChange(playing: boolean): void;
  playbackRate: number;
  volume: number;
  onTime(seconds: number): void;
  onDuration(seconds: number): void;
  handle: RefObject<PreviewHandle | null>;
  aspect: number;
}

// The recording as a plain video in the output's shape: playback follows the editor.
export function PlainPreview(props: PlainPreviewProps) {
  const video = useRef<HTMLVideoElement>(null);
  const src = props.projectPath ? `${toAssetUrl(`${props.projectPath}/raw.mp4`)}?v=1` : "";

  useEffect(() => {
    props.handle.current = {
      seek: (seconds) => {
        if (video.current) video.current.currentTime = seconds;
      },
    };
  }, [props.handle]);

  useEffect(() => {
    const element = video.current;
    if (!element || !src) return;
    if (props.isPlaying) {
      if (element.ended) element.currentTime = 0;
      element.play()?.catch((error) => {
        console.error("[Playback] Play failed:", error);
        props.onPlayingChange(false);
      });
    } else {
      element.pause();
    }
  }, [props.isPlaying, src]);

  // The playhead follows every painted frame while playing, not only the element's time updates.
  useEffect(() => {
    if (!props.isPlaying) return;
    let frame = requestAnimationFrame(function follow() {
      if (video.current) props.onTime(video.current.currentTime);
      frame = requestAnimationFrame(follow);
    });
    return () => cancelAnimationFrame(frame);
  }, [props.isPlaying, props.onTime]);

  useEffect(() => {
    if (video.current) video.current.playbackRate = props.playbackRate;
  }, [props.playbackRate]);

  useEffect(() => {
    if (video.current) video.current.volume = Math.min(1, Math.max(0, props.volume / 10));
  }, [props.volume]);

  if (!props.projectPath) return <div className="flex h-full items-center justify-center opacity-70">No recording</div>;
  return (
    <div className="flex h-full w-full items-center justify-center">
      <video
        ref={video}
        data-preview-video
        src={src}
        className="max-h-full max-w-full rounded-xl bg-black"
        style={{ aspectRatio: String(props.aspect) }}
        playsInline
        onLoadedMetadata={(e) => {
          const element = e.currentTarget;
          if (Number.isFinite(element.duration) && element.duration > 0) props.onDuration(element.duration);
        }}
        onTimeUpdate={(e) => props.onTime(e.currentTarget.currentTime)}
        onPlay={(e) => !props.isPlaying && e.currentTarget.pause()}
        onEnded={() => props.onPlayingChange(false)}
        onError={() => console.error("[Playback] Video error:", video.current?.error?.message ?? "unknown")}
      />
    </div>
  );
}
