#!/usr/bin/env python3
"""Writes a synthetic whisper.cpp model (ggml layout) for tests and benchmarks.

The model has real whisper dimensions and loads and runs like any other, but
its weights are shaped so that it always answers the same short text, whatever
it hears: every block's output weights are zero, so the decoder's last hidden
state at position j is the normalised sum of the input token's embedding and
the positional embedding of j. Position j's embedding points along channel j,
and the token embedding of the j-th word (or, after the last word, of the end
token) points along that same channel, so word j wins at position j and the
end token right after the last word. Decoding stops after a handful of
tokens, which keeps a transcription fast.

Deterministic: the same arguments always give the same bytes.
"""
import argparse
import struct

MAGIC = 0x67676D6C
N_VOCAB = 51864        # English-only vocabulary size; the special tokens' ids are fixed below it
EOT = 50256
BLANK_ID = 220         # the single-space token
N_AUDIO_CTX = 1500
N_TEXT_CTX = 448
N_MELS = 80
N_FFT = 201
F32, F16 = 0, 1
POSITION = 64.0        # weight of a position's channel
WORD = 8.0             # weight of a token's channel


def tensor(out, name, shape, ttype, data=None):
    """shape is in ggml order (fastest dimension first)."""
    count = 1
    for d in shape:
        count *= d
    size = count * (4 if ttype == F32 else 2)
    out.write(struct.pack("<iii", len(shape), len(name), ttype))
    out.write(struct.pack("<%di" % len(shape), *shape))
    out.write(name.encode())
    if data is None:
        out.write(bytes(size))
    else:
        assert len(data) == size
        out.write(data)


def write_model(path, state, heads, layers, words):
    if state < len(words) + 1:
        raise SystemExit("state size must exceed the number of words")
    s = state
    vocab = ["<%d>" % i for i in range(BLANK_ID)] + [" "] + [" " + w for w in words]
    word_ids = list(range(BLANK_ID + 1, BLANK_ID + 1 + len(words)))

    with open(path, "wb") as out:
        out.write(struct.pack("<I", MAGIC))
        out.write(struct.pack("<11i", N_VOCAB, N_AUDIO_CTX, s, heads, layers, N_TEXT_CTX, s, heads, layers, N_MELS, F16))
        out.write(struct.pack("<ii", N_MELS, N_FFT))
        out.write(bytes(4 * N_MELS * N_FFT))
        out.write(struct.pack("<i", len(vocab)))
        for token in vocab:
            b = token.encode()
            out.write(struct.pack("<I", len(b)))
            out.write(b)

        def block(prefix, cross):
            tensor(out, prefix + "mlp_ln.weight", [s], F32)
            tensor(out, prefix + "mlp_ln.bias", [s], F32)
            tensor(out, prefix + "mlp.0.weight", [s, 4 * s], F16)
            tensor(out, prefix + "mlp.0.bias", [4 * s], F32)
            tensor(out, prefix + "mlp.2.weight", [4 * s, s], F16)
            tensor(out, prefix + "mlp.2.bias", [s], F32)
            for ln, attn in [("attn_ln", "attn")] + ([("cross_attn_ln", "cross_attn")] if cross else []):
                tensor(out, prefix + ln + ".weight", [s], F32)
                tensor(out, prefix + ln + ".bias", [s], F32)
                for part in ("query", "key", "value", "out"):
                    tensor(out, "%s%s.%s.weight" % (prefix, attn, part), [s, s], F16)
                    if part != "key":
                        tensor(out, "%s%s.%s.bias" % (prefix, attn, part), [s], F32)

        tensor(out, "encoder.positional_embedding", [s, N_AUDIO_CTX], F32)
        tensor(out, "encoder.conv1.weight", [3, N_MELS, s], F16)
        tensor(out, "encoder.conv1.bias", [1, s], F32)
        tensor(out, "encoder.conv2.weight", [3, s, s], F16)
        tensor(out, "encoder.conv2.bias", [1, s], F32)
        tensor(out, "encoder.ln_post.weight", [s], F32)
        tensor(out, "encoder.ln_post.bias", [s], F32)
        for i in range(layers):
            block("encoder.blocks.%d." % i, False)

        positions = bytearray(4 * s * N_TEXT_CTX)
        for j in range(N_TEXT_CTX):
            struct.pack_into("<f", positions, 4 * (j * s + min(j, len(words))), POSITION)
        tensor(out, "decoder.positional_embedding", [s, N_TEXT_CTX], F32, bytes(positions))

        tokens = bytearray(2 * s * N_VOCAB)
        for channel, token in enumerate(word_ids + [EOT]):
            struct.pack_into("<e", tokens, 2 * (token * s + channel), WORD)
        tensor(out, "decoder.token_embedding.weight", [s, N_VOCAB], F16, bytes(tokens))

        tensor(out, "decoder.ln.weight", [s], F32, struct.pack("<%df" % s, *([1.0] * s)))
        tensor(out, "decoder.ln.bias", [s], F32)
        for i in range(layers):
            block("decoder.blocks.%d." % i, True)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("out")
    p.add_argument("--state", type=int, default=32, help="state size (base.en: 512)")
    p.add_argument("--heads", type=int, default=1, help="attention heads (base.en: 8)")
    p.add_argument("--layers", type=int, default=1, help="encoder and decoder layers (base.en: 6)")
    p.add_argument("--words", default="hello world", help="the text the model answers, as words")
    a = p.parse_args()
    write_model(a.out, a.state, a.heads, a.layers, a.words.split())


if __name__ == "__main__":
    main()
