import { html } from 'htm/preact';

/** The about page; its content is not built yet. */
export function AboutPage() {
  return html`<div class="about"></div>`;
}
