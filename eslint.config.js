// Lint for the till pages and the demo server: the import boundaries of the page layout and no
// import cycles. Type checking stays with tsc; this file keeps only the rules tsc cannot check.
import { readdirSync, existsSync } from "node:fs";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { createTypeScriptImportResolver } from "eslint-import-resolver-typescript";
import importX from "eslint-plugin-import-x";
import tseslint from "typescript-eslint";

const root = fileURLToPath(new URL(".", import.meta.url));
const routesDir = "pages/till/routes";
const libDir = "pages/till/lib";

/** Every folder under `dir`, itself included, as paths relative to the repository. */
function foldersUnder(dir) {
  const found = [dir];
  for (const entry of readdirSync(join(root, dir), { withFileTypes: true })) {
    if (entry.isDirectory()) found.push(...foldersUnder(join(dir, entry.name)));
  }
  return found;
}

/**
 * A page folder (one with an index.html) owns itself and the plain folders below it; its files may
 * import only from what it owns, shared code coming from lib/. So /pos/pay cannot reach into /pos.
 */
function routeZones() {
  const folders = foldersUnder(routesDir);
  const isPage = (folder) => existsSync(join(root, folder, "index.html"));
  const ownerOf = (folder) => {
    let at = folder;
    while (!isPage(at) && at !== routesDir) at = join(at, "..");
    return at;
  };
  return folders.map((folder) => {
    const owner = ownerOf(folder);
    const owned = folders.filter((other) => ownerOf(other) === owner);
    return {
      target: `${folder}/*`,
      from: `${routesDir}/**`,
      except: owned.map((other) => `${other}/*`),
      message: `A page folder (${relative(routesDir, owner) || "routes"}) never imports from another page folder: move what both need into lib/.`,
    };
  });
}

/** Shared features whose index is their public face: code outside the feature imports only that. */
const indexedFeatures = ["cart", "duty", "products"];

function featureZones() {
  const folders = [...foldersUnder(libDir), ...foldersUnder(routesDir)];
  return indexedFeatures.map((feature) => {
    const inside = `${libDir}/${feature}`;
    return {
      target: folders.filter((folder) => folder !== inside && !folder.startsWith(`${inside}/`)).map((folder) => `${folder}/*`),
      from: `${inside}/**`,
      except: [`${inside}/index.{ts,tsx}`],
      message: `Outside lib/${feature}, import it through its index ("lib/${feature}").`,
    };
  });
}

/**
 * The shared modules in layers, lowest first: a module imports only from layers below its own, so
 * no two of them can lean on each other (the API client, say, never reaches into the offline
 * records that are filled from it). lib/test is outside the layers: only tests import it.
 */
const libLayers = [
  ["texts"],
  ["config", "bridge", "money", "format", "ui", "timing"],
  ["storage", "device"],
  ["api"],
  ["connectivity"],
  ["offline", "pin", "cart"],
  ["session"],
  ["duty", "products", "receipt"],
  ["frame"],
  ["page"],
];

function layerZones() {
  return libLayers.flatMap((layer, level) => {
    const notBelow = libLayers.slice(level).flat();
    return layer.flatMap((name) => {
      const from = notBelow.filter((other) => other !== name).map((other) => `${libDir}/${other}`);
      const message = `lib/${name} imports only from the shared modules below it (see libLayers in eslint.config.js).`;
      return from.length > 0 ? [{ target: `${libDir}/${name}`, from, message }] : [];
    });
  });
}

const pageZones = [
  ...routeZones(),
  { target: libDir, from: routesDir, message: "lib/ is shared by every page and never imports from a page folder." },
];

export default tseslint.config(
  { ignores: ["**/dist/**", "**/node_modules/**", "build*/**"] },
  {
    files: ["pages/till/**/*.{ts,tsx}", "tools/demo/**/*.ts"],
    languageOptions: { parser: tseslint.parser, ecmaVersion: "latest", sourceType: "module" },
    plugins: { "import-x": importX },
    settings: {
      // Without these the plugin reads only .js files, and a cycle through .ts files goes unseen.
      "import-x/extensions": [".ts", ".tsx", ".js"],
      "import-x/parsers": { "@typescript-eslint/parser": [".ts", ".tsx"] },
      "import-x/resolver-next": [
        createTypeScriptImportResolver({ project: ["pages/till/tsconfig.json", "tools/demo/tsconfig.json"], noWarnOnMultipleProjects: true }),
      ],
    },
    rules: {
      "import-x/no-cycle": ["error", { ignoreExternal: true }],
      "import-x/no-self-import": "error",
    },
  },
  {
    files: ["pages/till/**/*.{ts,tsx}"],
    rules: { "import-x/no-restricted-paths": ["error", { basePath: root, zones: pageZones }] },
  },
  {
    // Tests, test helpers and scripts may reach inside a feature to set it up or measure it.
    files: ["pages/till/**/*.{ts,tsx}"],
    ignores: ["**/*.test.{ts,tsx}", "pages/till/lib/test/**", "pages/till/scripts/**"],
    rules: {
      "import-x/no-restricted-paths": ["error", { basePath: root, zones: [...pageZones, ...featureZones(), ...layerZones()] }],
    },
  },
);
