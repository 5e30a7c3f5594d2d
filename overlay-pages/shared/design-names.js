// The designs' names as the pickers show them, by family and category, in slot order: one text per
// category, the names separated by "; " (no name holds one).

// The 300 numbered designs of alerts, chat, events and the ranking table.
export const CATALOGUE_NAMES = {
  premium:
    'Black Tie; Platinum Ledger; Carbon Stripe; Smoked Glass; Art Deco Line; Titanium Dial; Onyx Marble; Rose Gold Monogram; Champagne Bevel; Brushed Chrome; Bronze Foundry; Sapphire Crystal; Anodized Tab; Ceramic Noir; Guilloche Silver; Leather Stitch; Obsidian Facet; Pearl Inlay; Gunmetal Groove; Emerald Bezel; Gold Vault; Bullion Ingots; Trophy Shelf; Marble Hall; Layered Titanium; Watch Case; Crystal Prism; Safe Deposit; Marble Plinths; Velvet Case',
  cartoon:
    'Sticker Sheet; Split Tiles; Bubble Tabs; Sash Ribbons; Cel Shade; Ticket Stubs; Paper Cutout; Ink Outline; Candy Plastic; Jelly Gel; Painted Planks; Console Buttons; Toon Steel; Glazed Tiles; Rubber Grip; Puffy Float; Gem Facets; Tin Toy; Lacquer Inlay; Emboss Wells; Toy Blocks; Wooden Crates; Capsule Pills; Tilted Slabs; Puzzle Pieces; Clay Bars; Hanging Signs; Sunken Trays; Card Stack; Display Shelf',
  comics:
    'Ben-Day Pop; Speech Bubble; Sunday Strip; Kapow Strip; Noir Ink; Silver Age Cover; Narration Caption; Duotone Print; Ink Panels; Pop Art Gold; Embossed Card; Star Shield; Laminated Cover; Halftone Steel; Villain Lair; Pulp Cover; Taped Cutouts; Rubber Stamp; Page Layout; Banner Ribbon; Comic Champion; Block Type; Page Stack; Graded Slab; Pop-Up Book; Shadow Box; Burst Coins; Vinyl Stickers; Wood Type; Hero Monument',
  manga:
    'Screentone; Focus Lines; Sumi Brush; Bracket; Sakura Ink; Kanji Banner; Panel Cut; Future Line; Ink Duel; Hanko Lacquer; Dojo Plaques; Katana Steel; Tournament Plaque; Power Gauge; Blind Emboss; Urushi Gold; Armor Vents; Makimono; Rival Clash; Neo Shōnen; Mecha Plates; Torii Beams; Arena Ring; Panel Stack; Cockpit HUD; Ink Slabs; Shogi; Prism Blade; Dog Tags; Boss Gate',
  cyber:
    'Neon Wireframe; Scan Grid; Data Ribbon; Night Terminal; Synth Rail; Holo Tabs; Glitch Slate; Circuit Board; Holo Glass; Chrome Visor; Carbon Neon; Prism Shard; Hardsurface; Pulse Capsule; Hex Nut; Neon Well; HUD Brackets; Cyber Blade; Quantum Ring; Ice Circuit; Hex Core; Server Rack; Glass Stack; Iso Slabs; Neon Tunnel; Holo Pedestal; Mech Drawers; Data Monolith; Orbit Discs; Crystal Bars',
  epure:
    'Swiss Grid; Graphite Lines; Off-White Pill; Geometric Cut; Sand Editorial; Clear Frame; Sage Matte; Index Tabs; Ceramic; Soft Clay; Graphite Press; Aluminium Bar; Paper Fold; Polished Concrete; Frosted Pane; Terrazzo; Walnut White; Slate Groove; Porcelain Blue; Felt Tags; Floating Cards; Paper Stack; Iso Blocks; Tilted Slats; Glass Shelf; Concrete Steps; Resin Tiles; Graphite Slabs; Folded Card; Aluminium Rollers',
  gaming:
    'Broadcast Strip; Hex HUD; Slash Sport; Bracket Lines; Kill Feed; Clean Arena; Stat Panel; Racing Livery; Carbon Rank; Gunmetal Bolts; Lattice Armor; Shield Socket; Tactical Olive; Star League; Anodized Alloy; Clan Patches; Octa Frame; Frost Arena; Loot Slots; Jersey Mesh; Arena Plates; Rack Units; Ridge Bars; Angled Broadcast; Stepped Billet; Chevron Blocks; Glass Case; Hover Slabs; Hex Pillars; Monolith Slots',
  fantasy:
    'Parchment Scroll; Elven Leaf; Celtic Knot; Moon Sigil; Illuminated Codex; Tarot Arcana; Phoenix Ember; Frost Glyph; Runic Stone; Bronze Shield; Oak Hall; Arcane Amethyst; Royal Heraldry; Dragon Scale; Paladin Steel; Druid Pebbles; Gilded Grimoire; Abyss Pearl; Sun Temple; Obsidian Veil; Dragon Forge; Castle Rampart; Treasure Chest; Runestone Tablets; Dwarven Anvil; Floating Isles; Tome Stack; Marble Steps; Wyrm Coil; Celestial Orrery',
  saisons:
    'Velvet Fir; October Moon; Love Letter; Sunny Shore; Snowflake Line; Cherry Blossom; Midnight Gold; Party Ribbon; Sculpted Frost; Carved Pumpkin; Satin Heart; Surf Boards; Frosted Steel; Enamel Garden; Deco Champagne; Frosted Cake; Confetti Press; Velvet Gala; Maple Leather; Painted Eggs; Snow Village; Pumpkin Patch; Jewel Box; Beach Pontoon; Ice Blocks; Flower Planters; Midnight Stage; Gift Boxes; Disco Night; Marquee Premiere',
  retro:
    'Pixel High Score; Sunset Drive; Tape Label; Y2K Bubble; Pocket LCD; Amber Terminal; LED Matrix; Memphis Mag; Cartridge Grip; Gamepad Classic; Cabinet Bezel; Audio Cassette; Liquid Chrome; Window 95; Jukebox Diner; Pinball Rails; Woodgrain Console; Calculator LCD; Arcade Buttons; Prize Tickets; Arcade Cabinet; Voxel Blocks; Synth Grid; Cartridge Stack; CRT Television; Handheld Console; Keycaps; Line Clear; Floppy Stack; Hi-Fi Rack',
};

// The 120 top-gift and top-combo card designs.
export const TOPGIFT_NAMES = {
  premium:
    'Royal Trophy; Black Diamond; Golden Vault; Imperial Crown; Platinum Elite; Obsidian; Crystal Palace; Velvet Prestige; Golden Ring; Art Déco; Diamond Collector; Gold Pedestal; Royal Marble; Black Label; Titanium Crown',
  cartoon:
    'Bubble Trophy; Toy Champion; Candy Crown; Star Winner; Jelly King; Super Gift; Cloud Champion; Rocket Trophy; Arcade Prize; Golden Toon; Slime Winner; Pop Capsule; Mini Castle; Magic Bubble; Ultra Collector',
  comics:
    'Comic Champion; Pow Trophy; Super Winner; Action Frame; Pop Art Gold; Ink Trophy; Comic Explosion; Hero Badge; Retro Comics; Street Hero; Panel Winner; Impact King; Comic Vault; Pop Collector; Legend Issue',
  manga:
    'Shōnen King; Manga Legend; Spirit Trophy; Speed Champion; Samurai Gold; Lightning King; Battle Winner; Ronin Trophy; Anime Impact; Shadow Crown; Power Aura; Mecha Winner; Cel Champion; Duel King; Shōnen Ultimate',
  cyber:
    'Cyber Crown; Holo Trophy; Neon Champion; Quantum Ring; Cyber Vault; Digital King; Plasma Core; Hex Champion; Neon Glass; Holo Prism; Tech Pedestal; Cyber Elite; Scanner Trophy; Synthwave Crown; Future Legend',
  epure:
    'Minimal Crown; Pure Black; Clean White; Glass Minimal; Outline Trophy; Swiss Pro; Floating Gift; Mono Champion; Soft Card; Linear Gold; Modern Gallery; Split Clean; Ultra Compact; Minimal Sport; Pure Prestige',
  gaming:
    'Champion Arena; Victory Shield; Elite Rank; Battle Pass; Rank One; Arena Gold; Pro League; Final Boss; MVP Trophy; Legend Rank; Victory Frame; Esport Elite; Master Champion; Ultimate Rank; World Champion',
  fantasy:
    'Dragon Crown; Mythic Crystal; Royal Fantasy; Phoenix Trophy; Ancient Relic; Elven Gold; Runic Champion; Magic Portal; Celestial Crown; Frozen Throne; Infernal King; Mystic Orb; Golden Temple; Arcane Champion; Legendary Treasure',
};

// The 120 identity-card designs.
export const IDCARD_NAMES = {
  cartoon:
    'Bubble Pop; Toy Box; Candy; Slime; Cloud; Sticker; Doodle; Puzzle; Jelly; Starburst; Paper Cut; Wood Toon; Gummy; Arcade Fun; Comic Toy; Balloon; Frosting; Adventure; Splash; Super Toon',
  comics:
    'Pop Art; Action Panel; Ink Master; Explosion; Vintage Comic; Super Hero; Halftone; Speech Bubble; Street Comic; Retro Print; Dynamic Frame; Impact; Panel Split; Noir Comic; Motion Lines; Golden Age; Urban Hero; Graphic Novel; Pop Collector; Cover Edition',
  premium:
    'Royal Gold; Black Diamond; Platinum; Obsidian; Velvet; Imperial; Crystal; Carbon Luxe; Silver Elite; Art Déco; Sapphire; Emerald; Champagne; Titanium; Marble; Prestige; Midnight; Collector; Pearl; Black Label',
  epure:
    'Pure White; Dark Flat; Outline; Swiss; Corner; Mono; Soft Card; Borderless; Split; Editorial; Glass Clean; Linear; Floating; Vertical Line; Gallery; Minimal Sport; Nordic; Modern ID; Typographic; Ultra Clean',
  manga:
    'Shōnen Power; Manga Ink; Speed Frame; Battle Card; Aura Flame; Impact Frame; Samurai; Ronin; Brush; Anime Cel; Lightning; Sakura Manga; Mecha; Shadow Warrior; Spirit; Shōjo; Manga Page; Ink Splash; Duel; Legend',
  cyber:
    'Neon Edge; Cyber HUD; Hologram; Synthwave; Circuit; Digital Grid; Neon Tube; Tech Frame; Pulse; Glitch Clean; Holo Glass; Scanner; Datastream; Cyber Black; Neon Split; Hex Tech; Quantum; Matrix; Prism; Future Elite',
};

// The 53 goal looks.
export const GOAL_NAMES = {
  classiques:
    "Ticket d'or; Cœur battant; Planche BD; Grimoire enchanté; Ligne pure; Arcade 8 bits; Bonbon kawaii; Thermomètre de fête; Voie lactée; Couronne royale; Chiffres seuls; Barre fine; Minimal néon",
  cartoon:
    'Cartoon Rebond; Cartoon Nuage; Cartoon Bonbon; Cartoon Slime; Cartoon Éclair; Cartoon Arc-en-ciel; Cartoon Bois; Cartoon Cosmos',
  premium: "Or royal; Diamant noir; Laurier d'or; Minuit doré; Obsidienne; Impérial; Argent cristal; Titane bleu",
  epure: 'Épuré; Épuré graphite; Épuré blanc; Épuré or; Épuré capsule; Épuré contour; Épuré verre; Épuré coin',
  neon: 'Néon; Néon cyan; Synthwave; Cyberpunk; Néon vert; Hologramme; Laser; Arcade néon',
  autres: 'Cristal; Bandeau; Sakura; Aurore; Braise; Givre; Nébuleuse; Océan',
};

// The 72 timer looks.
export const TIMER_NAMES = {
  classiques:
    'Néon; Or prestige; LED digitale; Bulle cartoon; Minimal; Flip clock; Arcade 8 bits; Pastel kawaii; Lave / Feu; Glace / Givré; Synthwave; Marbre & or',
  cartoon:
    'Cartoon Violet; Cartoon Nuage; Cartoon Rose; Cartoon Slime; Cartoon Éclair; Cartoon Vague; Cartoon Bois; Cartoon Parchemin; Cartoon Cosmos; Cartoon Soleil',
  premium:
    'Royal Gold; Black Diamond; Golden Laurel; Midnight Gold; Obsidian; Imperial; Gold Line; Prestige; Silver Crystal; Titanium Blue',
  epure:
    'Minimal Gold; Minimal Graphite; Minimal White; Minimal Cyan; Minimal Amber; Minimal Capsule; Minimal Outline; Minimal Glass; Minimal Corner; Minimal Pro',
  tactique:
    'Tactical Red; Tactical White; Strike Compact; Operator; HUD Tactical; Redline; Tactical Elite; Split Frame; Combat Panel; Tactical Signature',
  autres:
    'Aurora; Sakura; Emerald; Frozen; Ember; Nebula; Ocean Wave; Nordic; Sunset; Copper; Sapphire; Forest; Graphite; Liquid Glass; Holographic Clean; Astral; Origami; Circuit; Platinum; Pearl',
};
