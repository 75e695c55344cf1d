import type { ReceiptLine } from "../../../lib/receipt/receiptDocument";

/** The receipt as it reads on paper, one row per line. */
export function ReceiptPreview({ lines, label }: { lines: ReceiptLine[]; label: string }) {
  return (
    <section className="receipt-paper" aria-label={label}>
      {lines.map((line, index) => {
        if (line.kind === "rule") return <hr key={index} />;
        if (line.kind === "pair") {
          return (
            <div key={index} className={line.bold ? "pair strong" : "pair"}>
              <span>{line.left}</span>
              <span className="amount">{line.right}</span>
            </div>
          );
        }
        const className = ["text", line.align ?? "left", line.bold ? "strong" : "", line.large ? "large" : ""].filter(Boolean).join(" ");
        return (
          <p key={index} className={className}>
            {line.text}
          </p>
        );
      })}
    </section>
  );
}
