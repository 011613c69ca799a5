// Stands in for the page until the page's own build exists: shows the window.
window.__nimbo.host('window.show');
