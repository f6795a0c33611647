// Audio worklet: hands the first channel of its input to the page in pieces
// of 100 ms (at 16 kHz). "flush" sends what is pending and answers "flushed",
// so the page knows it holds every sample.
const PIECE_SAMPLES = 1600;

class CaptureProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    this.piece = new Float32Array(PIECE_SAMPLES);
    this.filled = 0;
    this.port.onmessage = (event) => {
      if (event.data === "flush") {
        this.send();
        this.port.postMessage({ flushed: true });
      }
    };
  }

  send() {
    if (this.filled === 0) return;
    const samples = this.piece.slice(0, this.filled);
    this.filled = 0;
    this.port.postMessage({ samples }, [samples.buffer]);
  }

  process(inputs) {
    const channel = inputs[0] && inputs[0][0];
    if (channel) {
      for (let i = 0; i < channel.length; i++) {
        this.piece[this.filled++] = channel[i];
        if (this.filled === PIECE_SAMPLES) this.send();
      }
    }
    return true;
  }
}

registerProcessor("ombrix-capture", CaptureProcessor);
