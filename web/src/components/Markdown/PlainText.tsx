// Text shown as it is written (a block not formatted yet, or one beyond the
// formatting limits). A long text is cut into pieces of their own, at a line
// break or a space where there is one: the page lays out and paints only the
// pieces near the visible part, and a growing text changes only its last piece.
import { memo } from "react";

/** The longest piece. */
export const PIECE_CHARS = 4096;

/** Where the pieces of `text` end: each one after the last line break (or else space) in its reach. */
export function pieceEnds(text: string): number[] {
  const ends: number[] = [];
  for (let start = 0; start < text.length;) {
    let end = start + PIECE_CHARS;
    if (end < text.length) {
      const from = start + PIECE_CHARS / 2;
      const reach = text.slice(from, end);
      let at = reach.lastIndexOf("\n");
      if (at === -1) at = reach.lastIndexOf(" ");
      if (at !== -1) end = from + at + 1;
    } else {
      end = text.length;
    }
    ends.push(end);
    start = end;
  }
  return ends;
}

const Piece = memo(function Piece({ text }: { text: string }) {
  return <span className="markdown-plain-piece">{text}</span>;
});

interface PlainTextProps {
  text: string;
  /** The element holding the text: a paragraph for text still to be formatted. */
  as?: "div" | "p";
  slot?: string;
}

export function PlainText({ text, as: Tag = "div", slot }: PlainTextProps) {
  if (text.length <= PIECE_CHARS) {
    return (
      <Tag data-slot={slot} className="whitespace-pre-wrap">
        {text}
      </Tag>
    );
  }
  let start = 0;
  return (
    <Tag data-slot={slot} className="whitespace-pre-wrap">
      {pieceEnds(text).map((end, i) => {
        const piece = text.slice(start, end);
        start = end;
        return <Piece key={i} text={piece} />;
      })}
    </Tag>
  );
}
