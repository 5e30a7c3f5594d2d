// The canvas editor's context menu: the selection's operations, as the element under the right
// press and the selection allow.
import { openMenu, registerMenuProvider, SEPARATOR } from '../../runtime/menu.js';
import { ALIGNMENTS, DISTRIBUTIONS } from './editor-rules.js';
import { hasClipboard } from './editor-clipboard.js';

// Registers the canvas's menu; answers it.
export function editorMenu(ed) {
  function canvasMenu() {
    if (ed.drag && ed.drag.right && !ed.drag.moved) ed.drag.menuAsked = true;
    if (!ed.working || ed.drag) return [];
    if (Date.now() < ed.quietMenuUntil) {
      ed.quietMenuUntil = 0;
      return [];
    }
    const recent = ed.rightPress && Date.now() - ed.rightPress.at <= 1500 ? ed.rightPress : null;
    ed.rightPress = null;
    const under = recent && recent.id ? ed.working.elements.find((e) => e.id === recent.id) : null;
    const before = ed.selection.slice();
    const items = [];
    if (under) {
      const inside = before.includes(under.id);
      if (!inside) {
        ed.selection = [under.id];
        ed.refresh();
        if (before.length)
          items.push({
            label: `Ajouter « ${under.name} » à la sélection`,
            icon: 'fa-square-plus',
            hint: 'Maj+clic',
            onSelect: () => {
              ed.selection = [...before, under.id];
              ed.refresh();
            },
          });
      } else if (before.length > 1)
        items.push(
          {
            label: `Retirer « ${under.name} » de la sélection`,
            icon: 'fa-square-minus',
            onSelect: () => {
              ed.selection = before.filter((id) => id !== under.id);
              ed.refresh();
            },
          },
          {
            label: 'Sélectionner seulement celui-ci',
            icon: 'fa-arrow-pointer',
            onSelect: () => {
              ed.selection = [under.id];
              ed.refresh();
            },
          },
        );
    }
    const chosen = ed.selectedElements();
    const n = chosen.length;
    const one = n === 1 ? chosen[0] : null;
    items.push(
      {
        label: 'Tout sélectionner',
        icon: 'fa-object-group',
        hint: 'Ctrl+A',
        disabled: !ed.working.elements.some((e) => e.visible !== false && !e.locked),
        onSelect: ed.selectAll,
      },
      {
        label: 'Désélectionner tout',
        icon: 'fa-object-ungroup',
        hint: 'Échap',
        disabled: !n,
        onSelect: () => {
          ed.selection = [];
          ed.refresh();
        },
      },
      SEPARATOR,
      { label: 'Copier', icon: 'fa-copy', hint: 'Ctrl+C', disabled: !n, onSelect: ed.copy },
      { label: 'Couper', icon: 'fa-scissors', hint: 'Ctrl+X', disabled: !n, onSelect: ed.cut },
      { label: 'Coller', icon: 'fa-paste', hint: 'Ctrl+V', disabled: !hasClipboard(), onSelect: ed.paste },
      { label: 'Dupliquer', icon: 'fa-clone', hint: 'Ctrl+D', disabled: !n, onSelect: ed.duplicate },
    );
    if (n > 1 || (one && one.group))
      items.push(
        SEPARATOR,
        {
          label: 'Grouper',
          icon: 'fa-object-group',
          hint: 'Ctrl+G',
          disabled: n < 2 || chosen.every((e) => e.group && e.group === chosen[0].group),
          onSelect: ed.group,
        },
        {
          label: 'Dégrouper',
          icon: 'fa-object-ungroup',
          hint: 'Ctrl+Maj+G',
          disabled: !chosen.some((e) => e.group),
          onSelect: ed.ungroup,
        },
      );
    if (n > 1) {
      const r = ed.overlay.getBoundingClientRect();
      const second = (list) => () => openMenu(list, r.left + r.width / 2, r.top + r.height / 2);
      items.push(
        SEPARATOR,
        {
          label: 'Aligner…',
          icon: 'fa-align-left',
          onSelect: second(ALIGNMENTS.map(([how, ic, label]) => ({ label, icon: ic, onSelect: () => ed.align(how) }))),
        },
        {
          label: 'Répartir…',
          icon: 'fa-arrows-left-right-to-line',
          disabled: n < 3,
          onSelect: second(
            DISTRIBUTIONS.map(([axis, ic, label]) => ({ label, icon: ic, onSelect: () => ed.distribute(axis) })),
          ),
        },
        { label: 'Même taille', icon: 'fa-up-right-and-down-left-from-center', onSelect: ed.sameSize },
      );
    }
    if (one && one.kind && one.kind.type === 'grid')
      items.push(SEPARATOR, {
        label: 'Dégrouper la grille (une case par déclencheur)',
        icon: 'fa-object-ungroup',
        disabled: !!one.locked,
        onSelect: () => ed.grids.ungroupGrid(one.id),
      });
    const link = one && one.kind && one.kind.type === 'case' && one.kind.link;
    if (link && typeof link.scene === 'string' && link.scene)
      items.push(SEPARATOR, {
        label: 'Mettre à jour les cases de la scène',
        icon: 'fa-rotate',
        onSelect: () => ed.inspector.updateLinked(link.scene),
      });
    if (one && one.kind && one.kind.type === 'image')
      items.push(SEPARATOR, {
        label: "Remplir l'aperçu",
        icon: 'fa-expand',
        disabled: !!one.locked,
        onSelect: () => ed.fillPage(one.id),
      });
    if (one)
      items.push(
        SEPARATOR,
        { label: 'Premier plan', icon: 'fa-angles-up', onSelect: () => ed.restack(one.id, 'front') },
        { label: 'Avancer', icon: 'fa-angle-up', onSelect: () => ed.restack(one.id, 'up') },
        { label: 'Reculer', icon: 'fa-angle-down', onSelect: () => ed.restack(one.id, 'down') },
        { label: 'Arrière-plan', icon: 'fa-angles-down', onSelect: () => ed.restack(one.id, 'back') },
      );
    if (n) {
      const allLocked = chosen.every((e) => e.locked);
      items.push(
        SEPARATOR,
        allLocked
          ? { label: 'Déverrouiller', icon: 'fa-lock-open', onSelect: () => ed.setOnSelected('locked', false) }
          : { label: 'Verrouiller', icon: 'fa-lock', onSelect: () => ed.setOnSelected('locked', true) },
        { label: 'Masquer', icon: 'fa-eye-slash', onSelect: () => ed.setOnSelected('visible', false) },
        SEPARATOR,
        { label: 'Supprimer', icon: 'fa-trash', hint: 'Suppr', danger: true, onSelect: ed.removeSelection },
      );
    }
    return items;
  }
  ed.stops.push(registerMenuProvider(ed.overlay, canvasMenu));
  return { canvasMenu };
}
