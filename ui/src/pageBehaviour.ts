// No context menu anywhere, and nothing is dragged out of the page: the
// launcher should feel like an application, not a web page.
export function installPageBehaviour(target: Document): void {
  target.addEventListener("contextmenu", (event) => event.preventDefault());
  target.addEventListener("dragstart", (event) => {
    const element = event.target;
    if (element instanceof Element && element.closest("input, textarea, .selectable")) return;
    event.preventDefault();
  });
}
