// Every Vitest file: waits for a condition (waitFor, findBy…) may take long on
// a busy machine; they end as soon as the condition holds, so a long limit
// costs nothing when all is well.
import { configure } from "@testing-library/react";

configure({ asyncUtilTimeout: 15_000 });
