import type { PageQuery } from "../startup/page_query";

// What every page screen is given: the page's query, read once at start-up.
export interface ScreenProps {
  query: PageQuery;
}
