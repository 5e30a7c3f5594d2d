// The ZEZA Fest calendar and the gaming campaign window, as the home page shows them.
import { GIFT_TABS } from '../../components/gift-rules.js';

export const FEST_GIFT_IDS = GIFT_TABS.find((t) => t.key === 'fest').ids;

// The calendar is shared with the sidebar and the Fest page.
export { FEST_PHASES, festPhase, shortDay } from '../../components/fest-calendar.js';

// The gaming campaign's window belongs with the gift lists' rules.
export { CAMPAIGN_START, CAMPAIGN_END, campaignOpen, campaignCountdown } from '../../components/gift-rules.js';

// "2026-12-10" is shown as "10/12/2026"; any other text unchanged.
export { isoDayText as newsDate } from '../../runtime/dom.js';
