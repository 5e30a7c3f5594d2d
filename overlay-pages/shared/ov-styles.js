// The look registry shared by the overlay pages and the interface: the 78 designs' palette, the
// font table, the style record's accepted values and the named elements of every kind's page.
// The interface bundles this same file, so what a control offers is what a page accepts.

// One row per design, numbered from 1: number, name, accent, text, secondary, card colour and the
// card's opacity in percent (0: the design draws no card).
export const DESIGNS = [
  [1, "Or lumineux", "#f5d77a", "#fffaf0", "#e8c766", "#080808", 66],
  [2, "Podium Or", "#f5d77a", "#fff3c4", "#e8c766", "#0f0c06", 100],
  [3, "Verre fumé", "#f5d77a", "#ffffff", "#f3efe6", "#000000", 45],
  [4, "Minimal", "#f5d77a", "#fff3c4", "#fff3c4", "#000000", 0],
  [5, "Art déco", "#f5d77a", "#f3efe6", "#e8c766", "#090909", 92],
  [6, "Néon", "#ff2bd6", "#ffffff", "#19e6ff", "#090318", 62],
  [7, "Minimal blanc", "#ffffff", "#ffffff", "#e4e7ec", "#000000", 0],
  [8, "Glassmorphism", "#f9a8d4", "#ffffff", "#a5b4fc", "#ffffff", 16],
  [9, "Rétro arcade", "#ffe14d", "#ffffff", "#3ad7ff", "#08061c", 84],
  [10, "Bulle cartoon", "#ff4f8b", "#1d1a3a", "#3ec5ff", "#ffffff", 96],
  [11, "BD Comic", "#ff3b30", "#111111", "#2f6bff", "#ffffff", 100],
  [12, "Bulle BD", "#e6007e", "#1a1a1a", "#0077ff", "#ffffff", 100],
  [13, "Cartoon Pop", "#ff4fa3", "#1b1b3a", "#00b4ff", "#ffd60a", 100],
  [14, "Manga", "#111111", "#111111", "#555555", "#ffffff", 100],
  [15, "Sticker", "#ffe14d", "#ffffff", "#ffd1e8", "#ff5fa2", 100],
  [16, "Kawaii pastel", "#ff8fc7", "#6b4e71", "#8fd9c0", "#ffe4f0", 95],
  [17, "Street graffiti", "#39ff14", "#ffffff", "#ff2bd6", "#111111", 85],
  [18, "Texte contouré", "#ffd23f", "#ffffff", "#ffffff", "#000000", 0],
  [19, "Néon sans fond", "#00e5ff", "#ffffff", "#ff2bd6", "#000000", 0],
  [20, "Pilule compacte", "#f5d77a", "#ffffff", "#c9c9d1", "#0c0c10", 88],
  [21, "Parchemin", "#9b1c1c", "#3b2a14", "#8a6a2f", "#f2e2bd", 100],
  [22, "Pierre runique", "#5ee6ff", "#eef3f6", "#a9b4bc", "#3b4148", 100],
  [23, "Taverne", "#f0b44c", "#fdf1d8", "#c98a3e", "#5b3920", 100],
  [24, "Grimoire", "#c38bff", "#f4ecff", "#6ff0d2", "#1c1033", 94],
  [25, "Manga shōnen", "#ff4a1c", "#111111", "#ffd400", "#ffffff", 100],
  [26, "Comic vintage", "#d7263d", "#1d1d1b", "#1f5aa6", "#f4e7c5", 100],
  [27, "Cartoon rétro", "#d62828", "#1a1a1a", "#f4a261", "#fbefd5", 100],
  [28, "Papier découpé", "#ff6b6b", "#2d3142", "#3fb8af", "#fffaf0", 100],
  [29, "Pixel RPG", "#ffd23f", "#ffffff", "#8be9ff", "#1b2a8a", 96],
  [30, "Cyberpunk", "#fcee0a", "#eafcff", "#00f0ff", "#0b0b12", 90],
  [31, "Battle royale", "#ff9f1c", "#eef2e6", "#a3b18a", "#1e2a1b", 90],
  [32, "Blocs voxel", "#6fd24a", "#ffffff", "#9b6b3d", "#7b5233", 100],
  [33, "Horreur VHS", "#d0101e", "#f2f2f2", "#9aa0a6", "#0a0a0a", 84],
  [34, "Hologramme", "#4df3ff", "#e8fdff", "#8a6bff", "#001822", 72],
  [35, "Halloween", "#ff7a1a", "#fff3e3", "#a04ee0", "#1b0f26", 94],
  [36, "Noël", "#e0262b", "#ffffff", "#f6d36b", "#0f5536", 96],
  [37, "Été tropical", "#ff4f8b", "#06384a", "#07c8b0", "#fff1b8", 98],
  [38, "Japon sakura", "#e8608c", "#2a2526", "#c23b22", "#fdf5ee", 98],
  [39, "Western", "#9c3b1b", "#3a2410", "#b8862f", "#ead2a0", 100],
  [40, "Pirate", "#d4a72c", "#2b1d0e", "#1e5a8c", "#ead7ab", 100],
  [41, "Néon graffiti", "#39ff14", "#ffffff", "#ff2bd6", "#120a16", 86],
  [42, "Tags spray", "#00e0ff", "#ffffff", "#ff7a00", "#0c1014", 84],
  [43, "Lapin kawaii", "#ff8fc7", "#fff3fa", "#8fd9c0", "#2a1824", 82],
  [44, "Anime énergie", "#ffd400", "#ffffff", "#ff2e4d", "#0a0a12", 84],
  [45, "Slash shōnen", "#ff3b3b", "#ffffff", "#8a8a8a", "#101014", 88],
  [46, "Sakura", "#ff8fb0", "#fff2f4", "#e0414f", "#241219", 82],
  [47, "Vague nippone", "#7fd4ff", "#eef7ff", "#f4e2c0", "#0b2036", 86],
  [48, "Brasier", "#ff9e2c", "#fff3e0", "#ff3d1f", "#1a0a06", 86],
  [49, "Cristal de glace", "#9fe8ff", "#eafaff", "#dff6ff", "#08202e", 80],
  [50, "Or baroque", "#f5d77a", "#fdf6df", "#c9a227", "#140f05", 90],
  [51, "Cyber HUD", "#00f0ff", "#eafcff", "#fcee0a", "#060a12", 85],
  [52, "Circuit", "#4dff9e", "#eafff4", "#2a9bff", "#07120d", 86],
  [53, "Gemmes royales", "#b98cff", "#f3ecff", "#54e0c0", "#1a1030", 88],
  [54, "Kawaii étoiles", "#ffc3e1", "#fff4fb", "#b9e4ff", "#241a2e", 82],
  [55, "Horreur", "#ff7a1a", "#f1e7f6", "#a04ee0", "#140a1c", 88],
  [56, "Galaxie", "#9b8cff", "#eef0ff", "#54e0ff", "#0a0820", 90],
  [57, "Rétrowave", "#ff2d95", "#fdeaff", "#00e5ff", "#140425", 88],
  [58, "Forêt enchantée", "#7be06a", "#eefbe9", "#ffe08a", "#0b1a0f", 88],
  [59, "Bonbon", "#ff6fa5", "#fff2f8", "#6fd3ff", "#2a1420", 82],
  [60, "Graffiti block", "#2bc4ff", "#ffffff", "#ff8a1e", "#0d1016", 86],
  [61, "Grimoire runique", "#c39bff", "#f5efff", "#f2c14e", "#1a1030", 92],
  [62, "Armure dorée", "#f5d77a", "#fff8e1", "#4fd1c5", "#14161c", 94],
  [63, "Cristal arcanique", "#7ff0ff", "#effcff", "#c39bff", "#071a26", 86],
  [64, "Forêt elfique", "#9be37b", "#f1fbe9", "#f6e27a", "#0c1d12", 90],
  [65, "Écailles de dragon", "#ff5a36", "#fff1e8", "#ffc24b", "#170606", 92],
  [66, "Céleste astral", "#ffd98a", "#f2f5ff", "#8fb8ff", "#0a0f2a", 90],
  [67, "Pop art", "#ffe600", "#ffffff", "#00b4ff", "#e4243b", 100],
  [68, "Chrome Y2K", "#e8ecff", "#ffffff", "#ff7ae0", "#1b1036", 90],
  [69, "Memphis", "#ffcc4d", "#ffffff", "#ff6f91", "#1f2a44", 95],
  [70, "Bubblegum", "#ffe066", "#ffffff", "#7ad7ff", "#ff5fa8", 96],
  [71, "Néon pop 80s", "#ff2d95", "#ffffff", "#2de2ff", "#120424", 90],
  [72, "Manga", "#ff2b2b", "#ffffff", "#ffffff", "#0d0d0f", 95],
  [73, "Verre pur", "#ffffff", "#ffffff", "#d6e4ff", "#ffffff", 8],
  [74, "Ligne mono", "#ffffff", "#ffffff", "#9aa0a6", "#0a0a0a", 72],
  [75, "Suisse", "#ff3b30", "#ffffff", "#ffffff", "#141414", 92],
  [76, "Neumorphisme", "#9fb4ff", "#eef2fb", "#c9d3e6", "#262a33", 100],
  [77, "Luxe nuit", "#d9b65d", "#f6f1e4", "#f3e7c1", "#080808", 94],
  [78, "Papier blanc", "#1a1a1a", "#1a1a1a", "#8c8c8c", "#fbfaf6", 97],
].map(([n, name, accent, text, secondary, card, opacity]) => Object.freeze({ n, name, accent, text, secondary, card, opacity }));

// The design's own card as red, green, blue (0 to 255) and opacity in percent, index 0 for design 1.
export const DESIGN_CARDS = DESIGNS.map((d) => Object.freeze([...rgbOf(d.card), d.opacity]));
// The second colour of a gradient or pattern card when the style sets none, index 0 for design 1.
export const DESIGN_SECONDARY = DESIGNS.map((d) => d.secondary);

// The design picker's groups, in order, with their design numbers in order.
export const DESIGN_GROUPS = [
  ["Classiques", [1, 2, 3, 4, 5, 6, 7, 8, 18, 19, 20]],
  ["Cartoon & BD", [10, 11, 12, 13, 14, 15, 16, 17, 25, 26, 27, 28]],
  ["Fantasy", [21, 22, 23, 24, 61, 62, 63, 64, 65, 66]],
  ["Jeux vidéo", [9, 29, 30, 31, 32, 33, 34]],
  ["Ambiances", [35, 36, 37, 38, 39, 40]],
  ["Rue & néon", [41, 42, 51, 52, 57, 60]],
  ["Anime & Japon", [44, 45, 46, 47]],
  ["Kawaii & douceurs", [43, 54, 59]],
  ["Feu & glace", [48, 49]],
  ["Luxe & royaume", [50, 53]],
  ["Cosmos & frisson", [55, 56, 58]],
  ["Pop", [67, 68, 69, 70, 71, 72]],
  ["Puriste", [73, 74, 75, 76, 77, 78]],
];

// The colour emoji font, named after every stack's own fonts (nicks and gift names are full of
// emoji): last, so that no character that the stack's fonts draw comes from it.
export const EMOJI_FONT = '"Noto Color Emoji"';

// The fonts the pages carry, in the style record's order: id, label, picker group, CSS stack.
export const FONT_TABLE = [
  ["inter", "Inter", "Sobres", '"Inter", "Segoe UI", sans-serif'],
  ["orbitron", "Orbitron", "Gaming / rétro", '"Orbitron", "Inter", sans-serif'],
  ["black_ops_one", "Black Ops One", "Gaming / rétro", '"Black Ops One", "Inter", sans-serif'],
  ["bebas_neue", "Bebas Neue", "Impact / titres", '"Bebas Neue", "Inter", sans-serif'],
  ["montserrat", "Montserrat", "Sobres", '"Montserrat", "Inter", sans-serif'],
  ["poppins", "Poppins", "Sobres", '"Poppins", "Inter", sans-serif'],
  ["press_start_2p", "Press Start 2P", "Gaming / rétro", '"Press Start 2P", "Inter", monospace'],
  ["bangers", "Bangers", "Cartoon / BD", '"Bangers", "Inter", sans-serif'],
  ["luckiest_guy", "Luckiest Guy", "Cartoon / BD", '"Luckiest Guy", "Inter", sans-serif'],
  ["fredoka", "Fredoka", "Cartoon / BD", '"Fredoka", "Inter", sans-serif'],
  ["comic_neue", "Comic Neue", "Cartoon / BD", '"Comic Neue", "Inter", sans-serif'],
  ["permanent_marker", "Permanent Marker", "Manuscrites", '"Permanent Marker", "Inter", sans-serif'],
  ["cinzel", "Cinzel", "Fantasy / médiéval", '"Cinzel", Georgia, serif'],
  ["russo_one", "Russo One", "Impact / titres", '"Russo One", "Inter", sans-serif'],
  ["audiowide", "Audiowide", "Gaming / rétro", '"Audiowide", "Inter", sans-serif'],
  ["chakra_petch", "Chakra Petch", "Gaming / rétro", '"Chakra Petch", "Inter", sans-serif'],
  ["bungee", "Bungee", "Gaming / rétro", '"Bungee", "Inter", sans-serif'],
  ["silkscreen", "Silkscreen", "Gaming / rétro", '"Silkscreen", "Inter", monospace'],
  ["titan_one", "Titan One", "Cartoon / BD", '"Titan One", "Inter", sans-serif'],
  ["lilita_one", "Lilita One", "Cartoon / BD", '"Lilita One", "Inter", sans-serif'],
  ["chewy", "Chewy", "Cartoon / BD", '"Chewy", "Inter", sans-serif'],
  ["bubblegum_sans", "Bubblegum Sans", "Cartoon / BD", '"Bubblegum Sans", "Inter", sans-serif'],
  ["medievalsharp", "MedievalSharp", "Fantasy / médiéval", '"MedievalSharp", Georgia, serif'],
  ["uncial_antiqua", "Uncial Antiqua", "Fantasy / médiéval", '"Uncial Antiqua", Georgia, serif'],
  ["pirata_one", "Pirata One", "Fantasy / médiéval", '"Pirata One", Georgia, serif'],
  ["cinzel_decorative", "Cinzel Decorative", "Fantasy / médiéval", '"Cinzel Decorative", "Cinzel", Georgia, serif'],
  ["dancing_script", "Dancing Script", "Élégant / script", '"Dancing Script", Georgia, cursive'],
  ["shadows_into_light", "Shadows Into Light", "Manuscrites", '"Shadows Into Light", "Inter", cursive'],
  ["gochi_hand", "Gochi Hand", "Manuscrites", '"Gochi Hand", "Inter", cursive'],
  ["creepster", "Creepster", "Horreur / fun", '"Creepster", "Inter", sans-serif'],
  ["nosifer", "Nosifer", "Horreur / fun", '"Nosifer", "Inter", sans-serif'],
  ["bowlby_one", "Bowlby One", "Cartoon / BD", '"Bowlby One", "Inter", sans-serif'],
  ["baloo2", "Baloo 2", "Cartoon / BD", '"Baloo 2", "Inter", sans-serif'],
  ["sniglet", "Sniglet", "Cartoon / BD", '"Sniglet", "Inter", sans-serif'],
  ["boogaloo", "Boogaloo", "Cartoon / BD", '"Boogaloo", "Inter", sans-serif'],
  ["carter_one", "Carter One", "Cartoon / BD", '"Carter One", "Inter", sans-serif'],
  ["cherry_bomb_one", "Cherry Bomb One", "Cartoon / BD", '"Cherry Bomb One", "Inter", sans-serif'],
  ["almendra", "Almendra", "Fantasy / médiéval", '"Almendra", Georgia, serif'],
  ["im_fell_english", "IM Fell English", "Fantasy / médiéval", '"IM Fell English", Georgia, serif'],
  ["new_rocker", "New Rocker", "Fantasy / médiéval", '"New Rocker", Georgia, serif'],
  ["vt323", "VT323", "Gaming / rétro", '"VT323", "Inter", monospace'],
  ["righteous", "Righteous", "Gaming / rétro", '"Righteous", "Inter", sans-serif'],
  ["monoton", "Monoton", "Gaming / rétro", '"Monoton", "Inter", sans-serif'],
  ["faster_one", "Faster One", "Gaming / rétro", '"Faster One", "Inter", sans-serif'],
  ["bungee_shade", "Bungee Shade", "Gaming / rétro", '"Bungee Shade", "Inter", sans-serif'],
  ["bungee_inline", "Bungee Inline", "Gaming / rétro", '"Bungee Inline", "Inter", sans-serif'],
  ["lobster", "Lobster", "Élégant / script", '"Lobster", Georgia, cursive'],
  ["pacifico", "Pacifico", "Élégant / script", '"Pacifico", Georgia, cursive'],
  ["great_vibes", "Great Vibes", "Élégant / script", '"Great Vibes", Georgia, cursive'],
  ["satisfy", "Satisfy", "Élégant / script", '"Satisfy", Georgia, cursive'],
  ["playfair_display", "Playfair Display", "Élégant / script", '"Playfair Display", Georgia, serif'],
  ["abril_fatface", "Abril Fatface", "Élégant / script", '"Abril Fatface", Georgia, serif'],
  ["anton", "Anton", "Impact / titres", '"Anton", "Inter", sans-serif'],
  ["oswald", "Oswald", "Impact / titres", '"Oswald", "Inter", sans-serif'],
  ["archivo_black", "Archivo Black", "Impact / titres", '"Archivo Black", "Inter", sans-serif'],
  ["rubik_mono_one", "Rubik Mono One", "Impact / titres", '"Rubik Mono One", "Inter", sans-serif'],
  ["rye", "Rye", "Horreur / fun", '"Rye", Georgia, serif'],
  ["sancreek", "Sancreek", "Horreur / fun", '"Sancreek", Georgia, serif'],
  ["metal_mania", "Metal Mania", "Horreur / fun", '"Metal Mania", "Inter", sans-serif'],
  ["patrick_hand", "Patrick Hand", "Manuscrites", '"Patrick Hand", Georgia, cursive'],
  ["kalam", "Kalam", "Manuscrites", '"Kalam", Georgia, cursive'],
  ["gloria_hallelujah", "Gloria Hallelujah", "Manuscrites", '"Gloria Hallelujah", Georgia, cursive'],
].map(([id, label, group, stack]) => Object.freeze({ id, label, group, stack: `${stack}, ${EMOJI_FONT}` }));

// The font pickers' groups, in order; each lists its fonts in the table's order.
export const FONT_GROUPS = ["Sobres", "Impact / titres", "Gaming / rétro", "Cartoon / BD", "Fantasy / médiéval", "Élégant / script", "Manuscrites", "Horreur / fun"];

// Font id -> CSS font stack.
export const FONTS = Object.freeze(Object.fromEntries(FONT_TABLE.map((f) => [f.id, f.stack])));

export const ANIMATIONS = ["fade", "slide_left", "slide_right", "slide_up", "slide_down", "zoom", "bounce", "pop", "shake", "none"];

// The accepted names of each enumerated style field, in the record's order (`anim` serves both
// `anim_in` and `anim_out`).
export const CHOICES = Object.freeze({
  density: ["normal", "compact", "ultra"],
  background: ["card", "none"],
  bg_mode: ["solid", "gradient", "pattern"],
  bg_pattern: ["dots", "stripes", "checks"],
  shadow_mode: ["none", "soft", "offset", "glow"],
  anim: ANIMATIONS,
  avatar_shape: ["round", "rounded", "square", "hidden"],
  align: ["left", "center", "right"],
});

// The colour of a border or glow that has none of its own: the design's token, else the style's
// accent, else the first designs' gold.
export const BORDER_ACCENT = "var(--t-acc, var(--ov-accent, #f5d77a))";

// Every custom property and class that the style may put on a page's body, in order.
export const STYLE_VARS = ["--ov-scale", "--ov-title", "--ov-nick", "--ov-gift", "--ov-avatar", "--ov-num", "--ov-bar", "--ov-gift-num", "--ov-title-num", "--ov-font-title", "--ov-font-text", "--ov-accent", "--ov-text", "--ov-secondary", "--ov-card", "--ov-outline-c", "--ov-outline-w", "--ov-bg", "--ov-border-w", "--ov-border-c", "--ov-radius", "--ov-shadow-c", "--ov-anim-k", "--ov-ls"];
export const STYLE_CLASSES = [
  "s-accent", "s-text", "s-secondary", "s-accent-dark", "s-text-dark", "s-card", "s-ftitle", "s-ftext", "s-outline",
  "s-sh-none", "s-sh-soft", "s-sh-offset", "s-sh-glow", "s-dens-compact", "s-dens-ultra", "s-bg-none", "s-bgimg", "s-border",
  "s-radius", "s-align-left", "s-align-center", "s-align-right", "s-av-round", "s-av-rounded", "s-av-square", "s-av-hidden",
  "s-upper", "s-ls", ...ANIMATIONS.map((a) => `s-in-${a}`), ...ANIMATIONS.map((a) => `s-out-${a}`),
];

// The named parts of the pages that can carry an override: id, type, label in the elements tab.
export const ELEMENT_TABLE = [
  ["card", "block", "Carte / fond"], ["row", "block", "Lignes"], ["banner", "block", "Bannière"], ["team", "block", "Équipes"],
  ["lane", "block", "Couloirs"], ["king", "block", "Bloc du roi"], ["glass", "block", "Bocal"], ["wheel", "block", "Roue"],
  ["reels", "block", "Rouleaux"], ["launcher", "block", "Carte du lanceur"],
  ["title", "text", "Titre"], ["tag", "text", "Étiquette (période, statut)"], ["text", "text", "Texte principal"],
  ["hl", "text", "Mots mis en avant"], ["meta", "text", "Texte secondaire"], ["label", "text", "Libellé"], ["peak", "text", "Pic"],
  ["points", "text", "Ligne des points"], ["pct", "text", "Pourcentage"], ["nick", "text", "Pseudo"], ["value", "text", "Chiffre / valeur"],
  ["rank", "text", "Rang"], ["gift_name", "text", "Nom du cadeau"], ["count", "text", "Nombre (×n)"], ["clock", "text", "Minuteur / objectif"],
  ["flag", "text", "Badge « Prolongée »"], ["team_name", "text", "Nom d'équipe"], ["vs", "text", "VS"], ["king_nick", "text", "Pseudo du roi"],
  ["caption", "text", "Légende"], ["game", "text", "Nom du jeu"], ["symbol", "text", "Symboles"], ["rate", "text", "Ligne de conversion"],
  ["avatar", "image", "Photo / initiale"], ["king_avatar", "image", "Photo du roi"], ["gift_img", "image", "Image du cadeau"],
  ["shot", "image", "Tirs"], ["media", "image", "Média"], ["portrait", "image", "Portrait"],
  ["icon", "icon", "Icônes"], ["crown", "icon", "Couronne"], ["badge", "icon", "Badges"],
  ["bar", "bar", "Barre (piste)"], ["fill", "fill", "Remplissage"], ["seg_label", "svgtext", "Textes des cases"],
  ["pointer", "mark", "Pointeur"], ["payline", "mark", "Ligne de gain"],
].map(([id, type, label]) => Object.freeze({ id, type, label }));

export const ELEMENT_IDS = ELEMENT_TABLE.map((e) => e.id);
export const ELEMENT_TYPES = Object.freeze(Object.fromEntries(ELEMENT_TABLE.map((e) => [e.id, e.type])));
export const TYPE_LABELS = Object.freeze({ block: "Bloc", text: "Texte", image: "Image", icon: "Icône", bar: "Barre", fill: "Remplissage", svgtext: "Texte", mark: "Repère" });

// The override fields each element type takes; the others are ignored on that type (blocks and
// bars animate their opacity on entry, so they take none; a bar's thickness is the style's).
export const TYPE_PROPS = Object.freeze({
  block: ["visible", "size", "x", "y", "rotate", "width", "bg", "bg_opacity", "radius", "outline_width", "outline_color", "shadow", "shadow_color"],
  text: ["visible", "size", "x", "y", "rotate", "color", "font", "weight", "italic", "uppercase", "outline_width", "outline_color", "shadow", "shadow_color", "opacity"],
  image: ["visible", "size", "x", "y", "rotate", "radius", "outline_width", "outline_color", "shadow", "shadow_color", "opacity"],
  icon: ["visible", "size", "x", "y", "rotate", "color", "shadow", "shadow_color", "opacity"],
  bar: ["visible", "x", "y", "width", "bg", "bg_opacity", "radius", "outline_width", "outline_color"],
  fill: ["color", "radius"],
  svgtext: ["visible", "color", "font", "weight", "italic", "uppercase", "opacity"],
  mark: ["visible", "color"],
});

// The bounds of an override's numbers, as the record keeps them.
export const EL_RANGES = Object.freeze({
  size: [50, 500], x: [-800, 800], y: [-800, 800], rotate: [-20, 20], width: [20, 100], bg_opacity: [0, 100],
  opacity: [0, 100], weight: [100, 900], outline_width: [0, 12], radius: [0, 48],
});

// The elements each kind's page registers, in its settings list's order (the order of its rules).
const WHEEL_ELEMENTS = ["card", "wheel", "seg_label", "pointer", "banner", "text", "hl", "meta", "launcher", "avatar", "nick"];
export const KIND_ELEMENTS = Object.freeze({
  alerts: ["card", "gift_img", "crown", "avatar", "icon", "nick", "text", "hl", "value"],
  chat: ["card", "row", "avatar", "badge", "nick", "text"],
  events: ["card", "title", "row", "icon", "avatar", "nick", "text", "gift_name", "count", "value"],
  viewers: ["card", "icon", "value", "label", "peak"],
  score: ["card", "avatar", "nick", "rank", "points", "value", "meta"],
  tap_card: ["card", "banner", "avatar", "nick", "rank", "points", "icon", "value", "meta"],
  id_card: ["card", "title", "tag", "avatar", "nick", "row", "icon", "label", "value", "badge", "meta"],
  leaderboard: ["card", "title", "row", "rank", "crown", "avatar", "nick", "value", "icon", "gift_img", "gift_name", "count"],
  word_board: ["card", "title", "clock", "row", "rank", "crown", "avatar", "nick", "value"],
  goal_bar: ["card", "gift_img", "title", "value", "meta", "bar", "fill", "pct"],
  jar: ["card", "title", "glass", "icon", "value", "label"],
  cannon: ["card", "gift_img", "text", "hl", "shot", "avatar"],
  hearts: ["card", "icon", "nick", "value"],
  media: ["card", "media", "caption"],
  wheel: WHEEL_ELEMENTS,
  loup_louve: WHEEL_ELEMENTS,
  slots: ["card", "reels", "symbol", "payline", "banner", "text", "hl", "meta", "launcher", "avatar", "nick"],
  battle: ["card", "title", "tag", "team", "gift_img", "team_name", "avatar", "nick", "value", "vs", "clock", "bar", "banner", "text", "meta"],
  race: ["card", "title", "tag", "lane", "rank", "bar", "avatar", "nick", "value", "banner", "text", "meta"],
  throne: ["card", "title", "tag", "crown", "king", "king_avatar", "king_nick", "value", "icon", "row", "rank", "avatar", "nick", "banner", "text", "meta"],
  auction: ["card", "title", "tag", "clock", "flag", "row", "rank", "avatar", "nick", "value", "icon", "banner", "text", "meta"],
  timer: ["card", "portrait", "title", "rate", "tag", "flag", "clock", "bar", "fill", "banner", "text", "value", "avatar", "nick", "gift_img", "meta"],
  action_feed: ["card", "row", "icon", "text", "game", "meta", "avatar", "nick"],
  win: ["card", "gift_img", "value", "text", "title"],
  valorant: ["card", "title", "icon", "label", "value", "meta", "row"],
});

// Nodes that a design styles inline, whose moved element needs a rule scoped under them.
export const INLINE_SCOPES = [
  [".chat-msg", "nick"],
  [".announce-text", "nick"],
  [".game-result-text", "nick"],
  [".game-result", "team_name"],
];

// The three channels of a "#rrggbb" colour.
export function rgbOf(color) {
  return [1, 3, 5].map((i) => parseInt(color.slice(i, i + 2), 16));
}

// The style record's keys as the application stores them, in the record's order, with what each
// holds: a whole number and its bounds (`plain` the value that means "as the design" and is left
// out, where there is one), a font of the table, a "#rrggbb" colour, one of the named choices, a
// flag kept only when true, or the per-element overrides. The settings dialog normalises every
// style with this table; a test holds it to the back end's record.
export const STYLE_KEYS = Object.freeze([
  ["scale", "int", 50, 200, 100], ["title_size", "int", 50, 500, 100], ["nick_size", "int", 50, 500, 100],
  ["gift_size", "int", 50, 500, 100], ["avatar_size", "int", 50, 500, 100], ["number_size", "int", 50, 500, 100],
  ["bar_size", "int", 50, 500, 100], ["font_title", "font"], ["font_text", "font"], ["accent", "colour"], ["text", "colour"],
  ["secondary", "colour"], ["card", "colour"], ["card_opacity", "int", 0, 100], ["outline_color", "colour"],
  ["outline_width", "int", 0, 6], ["density", "choice", "density"], ["background", "choice", "background"],
  ["bg_mode", "choice", "bg_mode"], ["bg_color2", "colour"], ["bg_angle", "int", 0, 360], ["bg_pattern", "choice", "bg_pattern"],
  ["border_width", "int", 0, 12], ["border_color", "colour"], ["radius", "int", 0, 48], ["shadow_mode", "choice", "shadow_mode"],
  ["shadow_color", "colour"], ["anim_in", "choice", "anim"], ["anim_out", "choice", "anim"], ["anim_speed", "int", 50, 200, 100],
  ["avatar_shape", "choice", "avatar_shape"], ["uppercase", "flag"], ["letter_spacing", "int", -2, 10], ["align", "choice", "align"],
  ["elements", "elements"],
].map(([key, type, a, b, plain]) => Object.freeze(type === "int" ? { key, type, min: a, max: b, plain } : type === "choice" ? { key, type, choices: a } : { key, type })));
