import './style.css';
import { html } from 'htm/preact';
import { render } from 'preact';
import { installDragRegion, installEventEntry } from './bridge.js';
import { AppRoot } from './components/AppRoot.js';

installEventEntry(window);
installDragRegion(document);
render(html`<${AppRoot} />`, document.getElementById('app'));
