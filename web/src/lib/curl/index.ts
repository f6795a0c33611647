export { parseCurl, splitCurlWords, CurlParseError, type ParsedCurl } from "./parse";
