// Every Vitest file: waits for a condition (waitFor, findBy…) may take long on
// a busy machine; they end as soon as the condition holds, so a long limit
// costs nothing when all is well. Under three times as many runnable tasks as
// processors a page's step that takes half a second alone took over 40.
import { configure } from "@testing-library/react";

/** The limit of every wait for a condition; give it to vi.waitFor too, whose own is one second. */
export const WAIT_LIMIT_MS = 30_000;

configure({ asyncUtilTimeout: WAIT_LIMIT_MS });
