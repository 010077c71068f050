// One answer of the back end about a project's finished recording: asked once the recording is complete (a take
// still finalising has no raw.mp4 yet) and again when the project changes; null until it comes, or when the
// question failed (logged with the given words). `ask` must keep its identity between renders.
import { useEffect, useState } from "react";

export function useRecordingAnswer<T>(ask: (projectPath: string) => Promise<T>, projectPath: string, isFinalizing: boolean, failureText: string): T | null {
  const [answer, setAnswer] = useState<T | null>(null);
  useEffect(() => {
    setAnswer(null);
    if (!projectPath || isFinalizing) return;
    let cancelled = false;
    ask(projectPath).then(
      (found) => !cancelled && setAnswer(found),
      (error) => console.warn(failureText, error),
    );
    return () => {
      cancelled = true;
    };
  }, [ask, projectPath, isFinalizing, failureText]);
  return answer;
}
