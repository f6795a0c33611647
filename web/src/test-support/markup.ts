/**
 * The elements as they show, whatever order the DOM's updates left their
 * attributes in; an emptied style attribute shows as none.
 */
export function markup(node: Node): string {
  if (!(node instanceof Element)) return node.textContent ?? "";
  const attrs = [...node.attributes]
    .filter((a) => !(a.name === "style" && a.value === ""))
    .map((a) => `${a.name}=${JSON.stringify(a.value)}`)
    .sort();
  return `<${node.tagName} ${attrs.join(" ")}>${[...node.childNodes].map(markup).join("")}</${node.tagName}>`;
}
