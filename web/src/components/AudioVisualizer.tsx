import { useEffect, useRef } from "react";

export const AUDIO_CONFIG = {
  FFT_SIZE: 512,
  SMOOTHING: 0.8,
  MIN_BAR_HEIGHT: 2,
  MIN_BAR_WIDTH: 2,
  BAR_SPACING: 4,
  COLOR: { MIN_INTENSITY: 100, MAX_INTENSITY: 255, INTENSITY_RANGE: 155 },
} as const;

const SYNTH_FREQUENCIES = [120, 240, 350, 500, 800, 1200, 2000, 3500];

/** The gain of synthetic oscillator `i` at time `t` (ms), from three uniform random numbers. */
export function syntheticGain(i: number, t: number, r1: number, r2: number, r3: number): number {
  const e = r3 > 0.7 ? r2 * 0.1 : 0;
  return (0.02 + r1 * 0.08) * (0.5 * Math.sin(t / (200 + 50 * i)) + 0.5) + e;
}

interface AudioVisualizerProps {
  /** A microphone stream; without one a lively synthetic signal is shown. */
  stream?: MediaStream | null;
  isRecording: boolean;
}

/** Mirrored level bars of an audio signal, 32 px high, filling the available width. */
export function AudioVisualizer({ stream, isRecording }: AudioVisualizerProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const resize = () => {
      const parent = canvas.parentElement;
      if (!parent) return;
      const ratio = window.devicePixelRatio || 1;
      const w = Math.max(0, parent.clientWidth - 2);
      const h = Math.max(0, parent.clientHeight - 2);
      canvas.style.width = `${w}px`;
      canvas.style.height = `${h}px`;
      canvas.width = Math.floor(w * ratio);
      canvas.height = Math.floor(h * ratio);
    };
    resize();
    window.addEventListener("resize", resize);
    return () => window.removeEventListener("resize", resize);
  }, []);

  useEffect(() => {
    if (!isRecording) return;
    const canvas = canvasRef.current;
    let context: AudioContext | null = null;
    let frame = 0;
    let interval: ReturnType<typeof setInterval> | null = null;
    const oscillators: OscillatorNode[] = [];
    try {
      context = new AudioContext();
      const analyser = context.createAnalyser();
      analyser.fftSize = AUDIO_CONFIG.FFT_SIZE;
      analyser.smoothingTimeConstant = AUDIO_CONFIG.SMOOTHING;
      if (stream) {
        context.createMediaStreamSource(stream).connect(analyser);
      } else {
        const ctx = context;
        const gains = SYNTH_FREQUENCIES.map((freq, i) => {
          const osc = ctx.createOscillator();
          osc.type = i % 2 === 0 ? "sine" : "triangle";
          osc.frequency.value = freq;
          const gain = ctx.createGain();
          gain.gain.value = 0.01;
          osc.connect(gain).connect(analyser);
          osc.start();
          oscillators.push(osc);
          return gain;
        });
        interval = setInterval(() => {
          const t = Date.now();
          gains.forEach((g, i) => {
            const target = syntheticGain(i, t, Math.random(), Math.random(), Math.random());
            g.gain.linearRampToValueAtTime(target, ctx.currentTime + 0.05);
          });
        }, 100);
      }
      const data = new Uint8Array(analyser.frequencyBinCount);
      const draw = () => {
        frame = requestAnimationFrame(draw);
        const g = canvas?.getContext("2d");
        if (!canvas || !g) return;
        analyser.getByteFrequencyData(data);
        const ratio = window.devicePixelRatio || 1;
        const width = canvas.width / ratio;
        const height = canvas.height / ratio;
        g.setTransform(ratio, 0, 0, ratio, 0, 0);
        g.clearRect(0, 0, width, height);
        const barWidth = Math.max(AUDIO_CONFIG.MIN_BAR_WIDTH, width / data.length - AUDIO_CONFIG.BAR_SPACING);
        const middle = height / 2;
        let x = 0;
        for (const v of data) {
          const a = v / 255;
          const h = Math.max(AUDIO_CONFIG.MIN_BAR_HEIGHT, a * middle);
          const c = Math.floor(a * AUDIO_CONFIG.COLOR.INTENSITY_RANGE) + AUDIO_CONFIG.COLOR.MIN_INTENSITY;
          g.fillStyle = `rgb(${c}, ${c}, ${c})`;
          g.fillRect(x, middle - h, barWidth, h);
          g.fillRect(x, middle, barWidth, h);
          x += barWidth + AUDIO_CONFIG.BAR_SPACING;
        }
      };
      draw();
    } catch (err) {
      console.error("Error starting visualization:", err);
    }
    return () => {
      cancelAnimationFrame(frame);
      if (interval !== null) clearInterval(interval);
      oscillators.forEach((o) => {
        try {
          o.stop();
        } catch {
          // already stopped
        }
      });
      context?.close().catch(() => {});
    };
  }, [isRecording, stream]);

  return (
    <div className="h-8 w-full min-w-0">
      <canvas ref={canvasRef} className="block" aria-hidden="true" />
    </div>
  );
}
