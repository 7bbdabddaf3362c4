import { html } from 'htm/preact';

/** The settings page; its form is not built yet. */
export function SettingsPage() {
  return html`<div class="settings-page"></div>`;
}
