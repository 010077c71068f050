// A plain stand-in for a screen that is not part of this build yet.
export function Placeholder({ name }: { name: string }) {
  return (
    <div data-screen={name} className="studio-shell flex h-full w-full items-center justify-center text-sm opacity-80">
      {name}
    </div>
  );
}
