import '@testing-library/jest-dom/vitest';
import 'fake-indexeddb/auto';
import { configure } from '@testing-library/react';

// Several builds and test runs share the machine: a lazily loaded panel can take
// seconds to arrive on a loaded processor, which is not a fault.
configure({ asyncUtilTimeout: 10_000 });
