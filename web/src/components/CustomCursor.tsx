import { useEffect, useRef } from "react";
import { MousePointer2 } from "lucide-react";

/** The drawn pointer that stands in for the hidden system pointer over the overlay. */
export function CustomCursor() {
  const ref = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    let x = 0;
    let y = 0;
    let shown = false;
    let frame = 0;
    const onMove = (e: MouseEvent) => {
      x = e.clientX;
      y = e.clientY;
      if (!shown) {
        shown = true;
        el.style.opacity = "1";
      }
    };
    const hide = () => {
      shown = false;
      el.style.opacity = "0";
    };
    const tick = () => {
      if (shown) el.style.transform = `translate3d(${x}px, ${y}px, 0)`;
      frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    document.addEventListener("mousemove", onMove, { passive: true });
    document.addEventListener("mouseleave", hide);
    window.addEventListener("blur", hide);
    return () => {
      cancelAnimationFrame(frame);
      document.removeEventListener("mousemove", onMove);
      document.removeEventListener("mouseleave", hide);
      window.removeEventListener("blur", hide);
    };
  }, []);

  return (
    <div
      ref={ref}
      aria-hidden="true"
      className="pointer-events-none fixed left-0 top-0 z-[9999] opacity-0 transition-opacity duration-100 ease-out"
    >
      <MousePointer2 className="size-5 fill-secondary stroke-primary drop-shadow-[0_1px_3px_rgba(0,0,0,0.9)]" />
    </div>
  );
}
