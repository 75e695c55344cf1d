// Runs the demo server: the hosted app on http://localhost:3000, the back end on
// http://localhost:3001 and the control API on http://localhost:3099, until interrupted or told
// to stop through the control API. See tools/demo/README.md.
//
//   npx tsx tools/demo/server.ts [--large] [--products N] [--seed N]
//                                [--app-port N] [--api-port N] [--control-port N|off]
import { parseArgs } from "node:util";
import { startDemo } from "./demo.ts";
import { DEFAULT_PRODUCT_COUNT, LARGE_PRODUCT_COUNT } from "./seed/index.ts";
import { DEMO_PASSWORD } from "./seed/people.ts";

function numberSetting(flag: string | undefined, env: string | undefined, fallback: number): number {
  const text = flag ?? env;
  if (text === undefined || text === "") return fallback;
  const value = Number(text);
  if (!Number.isInteger(value) || value < 0) throw new Error(`Expected a whole number, got "${text}".`);
  return value;
}

async function main(): Promise<void> {
  const { values } = parseArgs({
    options: {
      large: { type: "boolean" },
      products: { type: "string" },
      seed: { type: "string" },
      "app-port": { type: "string" },
      "api-port": { type: "string" },
      "control-port": { type: "string" },
    },
  });
  const env = process.env;
  const large = values.large ?? env.DEMO_LARGE === "1";
  const products = numberSetting(values.products, env.DEMO_PRODUCTS, large ? LARGE_PRODUCT_COUNT : DEFAULT_PRODUCT_COUNT);
  const controlText = values["control-port"] ?? env.DEMO_CONTROL_PORT;
  const controlPort = controlText === "off" ? null : numberSetting(controlText, undefined, 3099);

  let stopping = false;
  const stop = async (code: number) => {
    if (stopping) return;
    stopping = true;
    await demo.close();
    process.exit(code);
  };

  console.log(`Demo server: building the demo pharmacy with ${products.toLocaleString("en")} products…`);
  const demo = await startDemo({
    appPort: numberSetting(values["app-port"], env.DEMO_APP_PORT, 3000),
    apiPort: numberSetting(values["api-port"], env.DEMO_API_PORT, 3001),
    controlPort,
    products,
    seed: numberSetting(values.seed, env.DEMO_SEED, 20240917),
    ...(env.DEMO_SECRET ? { secret: env.DEMO_SECRET } : {}),
    accessTtlSeconds: numberSetting(undefined, env.DEMO_ACCESS_TTL_SECONDS, 60),
    onShutdown: () => void stop(0),
  });
  console.log(`Demo server: hosted app ${demo.appUrl}, back end ${demo.apiUrl}` +
    (demo.controlUrl ? `, control ${demo.controlUrl}` : "") + ".");
  console.log(`Demo server: sign in as chiamaka.okafor@greenleaf.example (cashier) or ifeoma.nwachukwu@greenleaf.example ` +
    `(branch manager) with the password ${DEMO_PASSWORD}; every account is in tools/demo/README.md.`);
  process.on("SIGINT", () => void stop(0));
  process.on("SIGTERM", () => void stop(0));
}

main().catch((error: unknown) => {
  const code = (error as { code?: string }).code;
  if (code === "EADDRINUSE") {
    console.error("Demo server: a port it needs is taken (3000, 3001 or 3099 by default). Stop the other server, or pick ports with --app-port, --api-port and --control-port.");
  } else {
    console.error(`Demo server: could not start: ${error instanceof Error ? error.message : String(error)}`);
  }
  process.exit(1);
});
