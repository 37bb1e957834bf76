import '@testing-library/jest-dom/vitest';
import 'fake-indexeddb/auto';
import { configure } from '@testing-library/react';

// Several builds and test runs share the machine: a lazily loaded panel can take
// seconds to arrive on a loaded processor, which is not a fault.
configure({ asyncUtilTimeout: 10_000 });

// jsdom lays nothing out and gives elements no scrollTo: a screen's scroll timer
// that fires after a slow test's wait would throw outside it.
if (typeof Element !== 'undefined' && !Element.prototype.scrollTo) {
  Element.prototype.scrollTo = function scrollTo() {} as Element['scrollTo'];
}
