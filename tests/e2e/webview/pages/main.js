window.__sameOrigin = true;
