import { html } from 'htm/preact';

/** The full-mode frame; its tree, lists and panels are not built yet. */
export function BrowseView() {
  return html`<div class="full-layout browse-view">
    <div class="side tree-side"><div class="tree-scroll"></div></div>
    <div class="main-area"></div>
  </div>`;
}
