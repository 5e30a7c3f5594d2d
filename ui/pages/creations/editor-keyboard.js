// The canvas editor's keyboard: save, select all, undo and redo, copy, cut, paste, duplicate,
// group, nudges, removal, Escape (out of a mode, a group or a gesture) and Space held for
// panning. What is typed in a field stays the field's.
import { isMenuOpen } from '../../runtime/menu.js';
import { withGroups } from './editor-rules.js';

const TEXT_TYPES = new Set(['', 'text', 'search', 'number', 'email', 'url', 'password', 'tel']);

function inTextField(target) {
  if (!target || target.nodeType !== 1) return false;
  if (target.isContentEditable || target.tagName === 'TEXTAREA' || target.tagName === 'SELECT') return true;
  return target.tagName === 'INPUT' && TEXT_TYPES.has((target.getAttribute('type') || '').toLowerCase());
}

// Listens to the window's keys while this editor is the one on screen.
export function editorKeyboard(ed) {
  const onKey = (e) => {
    if (!ed.alive || !ed.isShown() || e.defaultPrevented || isMenuOpen() || document.querySelector('.modal')) return;
    const ctrl = e.ctrlKey || e.metaKey;
    const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    if (ctrl && !e.altKey && key === 's') {
      e.preventDefault();
      ed.save();
      return;
    }
    if (ctrl && !e.altKey && key === 'a' && !inTextField(e.target)) {
      e.preventDefault();
      ed.selectAll();
      return;
    }
    if (ed.cropId && !ed.drag && (key === 'Enter' || key === 'Escape') && !inTextField(e.target)) {
      e.preventDefault();
      ed.cropId = null;
      ed.refresh();
      return;
    }
    if (ed.bgMoveId && !ed.drag && (key === 'Enter' || key === 'Escape') && !inTextField(e.target)) {
      e.preventDefault();
      ed.setBackgroundMove(false);
      return;
    }
    if (inTextField(e.target)) return;
    if (ed.drag) {
      if (key === 'Escape') {
        e.preventDefault();
        ed.endDrag(true);
      }
      return;
    }
    if (ctrl && !e.altKey) {
      if (key === 'z' && !e.shiftKey) ed.undo();
      else if (key === 'y' || (key === 'z' && e.shiftKey)) ed.redo();
      else if (key === 'v') ed.paste();
      else if (key === 'g' && ed.working) (e.shiftKey ? ed.ungroup : ed.group)();
      else if (!ed.working || !ed.selection.length) return;
      else if (key === 'c') ed.copy();
      else if (key === 'x') ed.cut();
      else if (key === 'd') ed.duplicate();
      else return;
      e.preventDefault();
      return;
    }
    if (key === ' ' && ed.zoom !== 'fit') {
      e.preventDefault();
      ed.spaceHeld = true;
      ed.overlay.classList.add('can-pan');
      return;
    }
    if (e.altKey || ctrl || !ed.working) return;
    const step = e.shiftKey ? 10 : 1;
    const arrows = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] };
    if (key === 'Escape' && ed.entered) {
      ed.selection = withGroups(ed.working.elements, ed.selection.length ? ed.selection : []);
      if (!ed.selection.length)
        ed.selection = ed.working.elements.filter((x) => x.group === ed.entered).map((x) => x.id);
      ed.entered = null;
    } else if (key === 'Escape') ed.selection = [];
    else if (!ed.selection.length) return;
    else if (arrows[key]) ed.nudge(...arrows[key]);
    else if (key === 'Delete') ed.removeSelection();
    else return;
    e.preventDefault();
    ed.refresh();
  };
  window.addEventListener('keydown', onKey);
  ed.stops.push(() => window.removeEventListener('keydown', onKey));
  const onKeyUp = (e) => {
    if (e.key !== ' ' || !ed.spaceHeld) return;
    ed.spaceHeld = false;
    ed.overlay.classList.remove('can-pan');
  };
  window.addEventListener('keyup', onKeyUp);
  ed.stops.push(() => window.removeEventListener('keyup', onKeyUp));
}
