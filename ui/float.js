// The floating dock window's page while its full content is not there yet.
import { inApp } from './runtime/shell.js';

const root = document.getElementById('float');
root.textContent = inApp ? 'Dock' : "Disponible uniquement dans l'application Trovalen ZEZA.";
