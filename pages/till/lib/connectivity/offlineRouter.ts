// Moving between till pages. Each route is its own document (the offline till has no server to
// route for it), so a move always loads the target page: `push` adds a history entry, `replace`
// takes the place of the current one.
export const offlineRouter = {
  push(path: string): void {
    window.location.assign(path);
  },
  replace(path: string): void {
    window.location.replace(path);
  },
};
